// --notify COMMAND: tells the world outside the door that a call has started and that it has
// ended. The command runs through /bin/sh -c with the call's facts in its environment, in a
// process of its own that the door never waits for: its standard input is /dev/null, its output
// reaches the report file through the process that watches it (marked, made visible, bounded;
// see notify_output.h) or goes nowhere, it has no controlling terminal and none of the door's
// descriptors, so nothing it does reaches the caller or the screens.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace host {

// What the command is told, as environment variables.
struct CallFacts {
    std::string caller;           // VELORA_CALLER (code page 437 as UTF-8, control bytes as ?)
    std::string node;             // VELORA_NODE
    std::string nodeDirectory;    // VELORA_NODE_DIR (an absolute path)
    std::string bbs;              // VELORA_BBS
    std::string operatorSocket;   // VELORA_OPERATOR (an absolute path; empty: no operator socket)
};

// The environment entries for an event ("start", or "end" with how it ended), NAME=VALUE each.
std::vector<std::string> NotifyEnvironment(const CallFacts& facts, const std::string& event,
                                           const std::string& ended);

class CallNotifier {
public:
    using Sink = std::function<void(const std::string&)>;
    // report: where a command that cannot be run or fails is told, as one line. keepOutput:
    // where each report line of the command's output goes (null: its output goes nowhere).
    // Both are called in the command's watching process, whose reports name the door's
    // process id, so they must not write to the caller's line.
    CallNotifier(std::string command, Sink report, Sink keepOutput);
    ~CallNotifier();
    CallNotifier(const CallNotifier&) = delete;
    CallNotifier& operator=(const CallNotifier&) = delete;

    void CallStarted(const CallFacts& facts);
    void CallEnded(const CallFacts& facts, const std::string& how);

private:
    void Run(const CallFacts& facts, const std::string& event, const std::string& ended);
    void ReapFinished();

    std::string command_;
    Sink report_;
    Sink keepOutput_;
    std::vector<pid_t> watchers_;
};

}  // namespace host
