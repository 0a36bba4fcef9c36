// Closing what a BBS handed on: in a child process of the test's own, so that the test
// runner's descriptors are not touched.
#include "host/system/inherited_fds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Open(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// Runs the close in a child with one descriptor of each kind and gives the child's verdict as
// its exit status: a bit for each descriptor that ended up wrong.
int ChildVerdict() {
    const pid_t child = fork();
    if (child == 0) {
        int inherited[2], own[2], line[2];
        if (pipe(inherited) != 0 || pipe2(own, O_CLOEXEC) != 0 || pipe(line) != 0) _exit(64);
        host::CloseInheritedDescriptors(line[0]);
        int wrong = 0;
        if (Open(inherited[0]) || Open(inherited[1])) wrong |= 1;   // came across exec: closed
        if (!Open(own[0]) || !Open(own[1])) wrong |= 2;             // opened here: stays
        if (!Open(line[0])) wrong |= 4;                             // the line: stays
        if (Open(line[1])) wrong |= 8;                              // its other end: closed
        if (!Open(0) || !Open(1) || !Open(2)) wrong |= 16;          // the standard streams stay
        _exit(wrong);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(InheritedDescriptors, OnlyThoseWithoutCloseOnExecAndNotKeptAreClosed) {
    EXPECT_EQ(ChildVerdict(), 0);
}

}  // namespace
