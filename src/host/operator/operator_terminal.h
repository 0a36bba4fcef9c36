// The operator's terminals as the machine sees one: the door's own console (when it has one)
// and an operator attached over the socket (when one is). The screen goes to both, keys come
// from both, and the shell runs on the terminal where its key (F5) was typed.
#pragma once

#include "host/operator/operator_server.h"
#include "host/terminal/terminal.h"
#include "pc/backends.h"

namespace host {

class OperatorTerminals : public pc::Terminal {
public:
    // Either may be null; both outlive this.
    OperatorTerminals(ConsoleTerminal* console, OperatorServer* server) : console_(console), server_(server) {}

    void Present(const pc::ScreenState& screen) override;
    bool PollKey(uint16_t& keyWord) override;
    bool RunShell(const std::string& directory) override;
    bool HasLocalScreen() const override { return console_ != nullptr; }

private:
    ConsoleTerminal* console_;
    OperatorServer* server_;
    // Where the last shell key came from: the door asks for the shell when it reads that key,
    // without knowing (or needing to know) which terminal gave it.
    bool shellKeyAttached_ = false;
};

}  // namespace host
