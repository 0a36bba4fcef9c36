// Many doors at once, as on a big multi-node BBS: 200 calls in one directory, each door with its
// own node directory for its drop file, all appending to the one velora.log at the same time.
// Every line must come out whole, and every call's lines in its own order.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "chat/texts.h"
#include "e2e/e2e_support.h"
#include "support/session.h"

namespace e2e {
namespace {

constexpr int kDoors = 200;
// The whole crowd gets this long; it only stops a run that would never end.
constexpr int kCrowdSeconds = 300;

const std::string kWhite = "\x1b[0;1;37m";

std::string Number(int id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", id);
    return text;
}

std::string NodeDirectory(int id) { return "node" + Number(id); }

// Each call's caller is "CALLERnnnn TEST": its number is in every line that names it.
std::string UserName(int id) { return "CALLER" + Number(id) + " TEST"; }

void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = 8 * kDoors + 256;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One caller: waits for the greeting, sends a line, waits for the answer, says bye and waits
// for the door to hang up. A second Enter after each line ends the Enter hold at once.
struct Caller {
    enum class Step { Greeting, Answer, Farewell, Done };
    int id = 0;
    SocketPair pair;
    std::unique_ptr<Process> door;
    Step step = Step::Greeting;
    size_t answerFrom = 0;   // where the answer to the sent line begins in received

    void Advance() {
        if (step == Step::Greeting && pair.received.find("\r\n\r\n" + kWhite) != std::string::npos) {
            answerFrom = pair.received.size();
            pair.Send("hello caller" + Number(id) + "\r\r");
            step = Step::Answer;
        }
        // The answer is typed in green and ends with the caller's white again.
        if (step == Step::Answer && pair.received.find(kWhite, answerFrom) != std::string::npos) {
            pair.Send("bye caller" + Number(id) + "\r\r");
            step = Step::Farewell;
        }
    }
    // Takes what has arrived; false once the door has hung up.
    bool Read() {
        char buffer[4096];
        const ssize_t n = read(pair.caller, buffer, sizeof buffer);
        if (n > 0) {
            pair.received.append(buffer, size_t(n));
            return true;
        }
        return n < 0 && errno == EINTR;
    }
};

// What a line of the log is, and which call it names (-1 for the lines that name none).
struct LineKind {
    enum Kind { Header, NamedGreeting, CallerLine, Answer, ByeLine, Anonymous, Unknown } kind = Unknown;
    int id = -1;
};

LineKind Classify(const std::string& line, const std::set<std::string>& anonymous) {
    static const std::regex header(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d CALLER(\d{4}) TEST)");
    static const std::regex callerLine(R"(hello caller(\d{4})\r)");
    static const std::regex answer(R"((.*  )?Hello to you too, Caller(\d{4})!)");
    static const std::regex bye(R"(bye caller(\d{4})\r)");
    static const std::regex greetingName(R"(.*Caller(\d{4}).*)");
    std::smatch match;
    if (anonymous.count(line)) return {LineKind::Anonymous, -1};
    if (std::regex_match(line, match, header)) return {LineKind::Header, std::stoi(match[1])};
    if (std::regex_match(line, match, callerLine)) return {LineKind::CallerLine, std::stoi(match[1])};
    if (std::regex_match(line, match, answer)) return {LineKind::Answer, std::stoi(match[2])};
    if (std::regex_match(line, match, bye)) return {LineKind::ByeLine, std::stoi(match[1])};
    if (std::regex_match(line, match, greetingName)) {
        const int id = std::stoi(match[1]);
        for (int n = 1; n <= 10; ++n) {
            if (line == chat::GreetingText(n, "Caller" + Number(id))) return {LineKind::NamedGreeting, id};
        }
    }
    return {};
}

TEST(ScaleE2E, TwoHundredDoorsAppendWholeLinesInTheirOwnOrder) {
    RaiseDescriptorLimit();
    TempDir dir;
    // The persona files and the log are shared in the current directory.
    for (const auto& [name, bytes] : sim::StandardFiles()) {
        if (name != "velora.cfg" && name != "DOOR.SYS") dir.Write(name, bytes);
    }
    std::vector<std::unique_ptr<Caller>> callers;
    for (int id = 0; id < kDoors; ++id) {
        std::filesystem::create_directory(dir.PathOf(NodeDirectory(id)));
        sim::ConfigFile config;
        config.dropFileDir = NodeDirectory(id);
        config.typingSpeed = "0";   // typed at once; silence is never nudged
        sim::DropFile drop;
        drop.port = "COM1:";
        drop.node = std::to_string(id + 1);
        drop.userName = UserName(id);
        dir.Write(NodeDirectory(id) + "/velora.cfg", config.Text());
        dir.Write(NodeDirectory(id) + "/DOOR.SYS", drop.Text());
    }
    for (int id = 0; id < kDoors; ++id) {
        auto caller = std::make_unique<Caller>();
        caller->id = id;
        ASSERT_GE(caller->pair.caller, 0) << "socket pair " << id;
        SpawnOptions options;
        options.arguments = {"--line", "fd:5", "--console", "none", NodeDirectory(id) + "/velora.cfg"};
        options.directory = dir.path();
        options.inheritFd = caller->pair.door;
        options.inheritAs = 5;
        caller->door = std::make_unique<Process>(options);
        ASSERT_TRUE(caller->door->Started()) << "door " << id;
        caller->pair.CloseDoorEnd();
        callers.push_back(std::move(caller));
    }

    // All the callers at once, until every door has hung up.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kCrowdSeconds);
    int going = kDoors;
    while (going > 0 && std::chrono::steady_clock::now() < limit) {
        std::vector<pollfd> fds;
        std::vector<Caller*> polled;
        for (auto& caller : callers) {
            if (caller->step == Caller::Step::Done) continue;
            fds.push_back({caller->pair.caller, POLLIN, 0});
            polled.push_back(caller.get());
        }
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Caller& caller = *polled[i];
            if (!caller.Read()) {
                caller.step = Caller::Step::Done;
                --going;
                continue;
            }
            caller.Advance();
        }
    }
    for (auto& caller : callers) {
        SCOPED_TRACE("door " + std::to_string(caller->id));
        EXPECT_EQ(caller->step, Caller::Step::Done) << caller->pair.received;
        const ExitStatus status = caller->door->Wait();
        EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
        EXPECT_EQ(status.code, 0) << caller->door->err();
        EXPECT_NE(caller->pair.received.find("Returning to Test Board."), std::string::npos);
    }
    ASSERT_FALSE(HasFailure());

    const std::string log = dir.Read("velora.log");
    ASSERT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) << "the log ends inside a line";
    const std::set<std::string> farewells(chat::kFarewells.begin(), chat::kFarewells.end());
    std::set<std::string> anonymous = {"", "Hi, This is Velora... *<{:-)", "Bye", chat::kClosingText};
    anonymous.insert(farewells.begin(), farewells.end());
    for (int n = 1; n <= 10; ++n) {
        if (!chat::kGreetings[size_t(n - 1)].namesCaller) anonymous.insert(chat::GreetingText(n, ""));
    }

    std::map<int, std::vector<LineKind::Kind>> calls;
    std::map<std::string, int> anonymousCounts;
    size_t from = 0;
    int unknown = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", from)) {
        const std::string line = log.substr(from, at - from);
        from = at + 2;
        const LineKind kind = Classify(line, anonymous);
        if (kind.kind == LineKind::Unknown) {
            if (++unknown <= 5) ADD_FAILURE() << "a line no call writes: " << line;
        } else if (kind.kind == LineKind::Anonymous) {
            ++anonymousCounts[farewells.count(line) ? std::string("farewell") : line];
        } else {
            calls[kind.id].push_back(kind.kind);
        }
    }
    EXPECT_EQ(unknown, 0);
    const std::vector<LineKind::Kind> named = {LineKind::Header, LineKind::NamedGreeting, LineKind::CallerLine,
                                               LineKind::Answer, LineKind::ByeLine};
    const std::vector<LineKind::Kind> unnamed = {LineKind::Header, LineKind::CallerLine, LineKind::Answer,
                                                 LineKind::ByeLine};
    ASSERT_EQ(calls.size(), size_t(kDoors));
    int namedGreetings = 0;
    int disordered = 0;
    for (const auto& [id, kinds] : calls) {
        namedGreetings += kinds == named;
        if (kinds == named || kinds == unnamed) continue;
        // A call that ended early shows what it said last to its caller.
        if (++disordered <= 5) {
            std::string order;
            for (LineKind::Kind kind : kinds) order += " " + std::to_string(int(kind));
            const std::string& received = callers[size_t(id)]->pair.received;
            ADD_FAILURE() << "call " << id << " logged its lines as" << order << " (header 0, named greeting 1, "
                          << "caller's line 2, answer 3, bye 4); its caller got: "
                          << received.substr(received.size() > 300 ? received.size() - 300 : 0);
        }
    }
    EXPECT_EQ(disordered, 0);
    // Three blank lines, the introduction, "Bye", the farewell and the closing line per call;
    // the greetings without a name make up the rest.
    EXPECT_EQ(anonymousCounts[""], 3 * kDoors);
    EXPECT_EQ(anonymousCounts["Hi, This is Velora... *<{:-)"], kDoors);
    EXPECT_EQ(anonymousCounts["Bye"], kDoors);
    EXPECT_EQ(anonymousCounts["farewell"], kDoors);
    EXPECT_EQ(anonymousCounts[chat::kClosingText], kDoors);
    int otherGreetings = 0;
    for (int n = 1; n <= 10; ++n) {
        if (!chat::kGreetings[size_t(n - 1)].namesCaller) otherGreetings += anonymousCounts[chat::GreetingText(n, "")];
    }
    EXPECT_EQ(namedGreetings + otherGreetings, kDoors);
}

}  // namespace
}  // namespace e2e
