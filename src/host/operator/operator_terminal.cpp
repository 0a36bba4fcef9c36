// Both operator terminals behind the machine's one terminal backend.
#include "host/operator/operator_terminal.h"

namespace host {

void OperatorTerminals::Present(const pc::ScreenState& screen) {
    if (console_) console_->Present(screen);
    if (server_) server_->Present(screen);
}

bool OperatorTerminals::PollKey(uint16_t& keyWord) {
    if (console_ && console_->PollKey(keyWord)) return true;
    return server_ && server_->PollKey(keyWord);
}

bool OperatorTerminals::RunShell(const std::string& directory) {
    if (console_) return console_->RunShell(directory);
    // Without a console the shell key can only have come from an attached operator; one who
    // has gone by now is taken as a shell that ended at once.
    if (server_) return server_->RunShell(directory) == OperatorServer::ShellOutcome::Ran;
    return false;
}

}  // namespace host
