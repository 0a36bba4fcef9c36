// velora: the door's entry point.
#include "host/program.h"

int main(int argc, char** argv) { return host::RunProgram(argc, argv); }
