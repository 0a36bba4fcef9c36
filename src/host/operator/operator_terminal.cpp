// Both operator terminals behind the machine's one terminal backend.
#include "host/operator/operator_terminal.h"

namespace host {

void OperatorTerminals::Present(const pc::ScreenState& screen) {
    if (console_) console_->Present(screen);
    if (server_) server_->Present(screen);
}

bool OperatorTerminals::PollKey(uint16_t& keyWord) {
    if (console_ && console_->PollKey(keyWord)) {
        if (keyWord == wire::kShellKey) shellKeyAttached_ = false;
        return true;
    }
    if (server_ && server_->PollKey(keyWord)) {
        if (keyWord == wire::kShellKey) shellKeyAttached_ = true;
        return true;
    }
    return false;
}

bool OperatorTerminals::RunShell(const std::string& directory) {
    // An attached operator who has gone by now is taken as a shell that ended at once.
    if (server_ && (shellKeyAttached_ || !console_)) {
        return server_->RunShell(directory) == OperatorServer::ShellOutcome::Ran;
    }
    return console_ && console_->RunShell(directory);
}

}  // namespace host
