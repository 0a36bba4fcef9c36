// The example service units for telnet callers without a BBS: the socket unit accepts each
// connection itself and the service template runs one door on it. systemd is not at hand
// here, so the test does what it would: it listens, accepts, and runs the service's ExecStart
// line (read from the unit, so a changed unit is what is tested) in the door directory with
// the accepted connection as standard input and output, and with the instance's runtime
// directory made and named as systemd names it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/kit_support.h"

namespace e2e::kit {
namespace {

namespace fs = std::filesystem;

const fs::path kUnits = fs::path(SourceDir()) / "examples" / "systemd";

// A unit file's settings, section by section (a key set twice keeps its last value).
using Unit = std::map<std::string, std::map<std::string, std::string>>;

Unit ReadUnit(const fs::path& path) {
    Unit unit;
    std::string section;
    for (const std::string& line : SplitLines(ReadText(path))) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos) unit[section][line.substr(0, equals)] = line.substr(equals + 1);
    }
    return unit;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A listening socket on the loopback address, as the socket unit's ListenStream.
struct ListeningSocket {
    ListeningSocket() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~ListeningSocket() {
        if (fd >= 0) close(fd);
    }
    int Accept() const {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, kGenerousSeconds * 1000) != 1) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    int fd = -1;
    int port = 0;
};

// One connection and the door the service runs for it.
struct Guest {
    int caller = -1;
    std::string runtimeDirectory;
    std::unique_ptr<Process> door;
    std::string received;
    ~Guest() {
        if (caller >= 0) close(caller);
    }
    bool Read(const std::string& text) {
        return kit::ReadUntil(caller, received, Holds(text));
    }
};

TEST(TelnetService, EachConnectionGetsADoorOfItsOwnFromTheServiceCommandLine) {
    const Unit socketUnit = ReadUnit(kUnits / "velora-telnet.socket");
    EXPECT_EQ(socketUnit.at("Socket").at("Accept"), "yes");
    EXPECT_FALSE(socketUnit.at("Socket").at("ListenStream").empty());
    const Unit service = ReadUnit(kUnits / "velora-telnet@.service");
    const auto& settings = service.at("Service");
    EXPECT_EQ(settings.at("StandardInput"), "socket");
    EXPECT_EQ(settings.at("StandardOutput"), "socket");
    EXPECT_EQ(settings.at("StandardError"), "journal");
    EXPECT_FALSE(settings.at("User").empty());

    // The door directory as the service's comment sets it up: the examples, and the guest's
    // drop file in guest/.
    TempDir root;
    const fs::path doorDir = fs::path(root.path()) / "door";
    CopyDirectoryFiles(fs::path(SourceDir()) / "examples", doorDir);
    fs::create_directories(doorDir / "guest");
    fs::copy_file(kUnits / "guest-DOOR.SYS", doorDir / "guest" / "DOOR.SYS");

    ListeningSocket listening;
    ASSERT_GT(listening.port, 0);
    std::vector<std::unique_ptr<Guest>> guests;
    for (int instance = 1; instance <= 2; ++instance) {
        auto guest = std::make_unique<Guest>();
        guest->caller = ConnectLoopback(listening.port);
        ASSERT_GE(guest->caller, 0);
        const int connection = listening.Accept();
        ASSERT_GE(connection, 0);
        // systemd makes RuntimeDirectory= for the instance and names it in the environment.
        guest->runtimeDirectory = root.PathOf("run-" + std::to_string(instance));
        fs::create_directories(guest->runtimeDirectory);
        std::vector<std::string> argv = Words(Substitute(
            settings.at("ExecStart"),
            {{"${RUNTIME_DIRECTORY}", guest->runtimeDirectory}, {"%i", std::to_string(instance)}}));
        ASSERT_FALSE(argv.empty());
        EXPECT_EQ(fs::path(argv[0]).filename(), "velora");
        SpawnOptions options;
        options.arguments.assign(argv.begin() + 1, argv.end());
        options.directory = doorDir.string();
        options.stdinFd = connection;
        options.stdoutFd = connection;
        guest->door = std::make_unique<Process>(options);
        close(connection);
        ASSERT_TRUE(guest->door->Started());
        guests.push_back(std::move(guest));
    }
    // Both doors at once, each greeting its own caller and offering its own operator socket.
    for (auto& guest : guests) {
        ASSERT_TRUE(guest->Read("Hi,  This is Velora")) << guest->received << guest->door->err();
        // The greeting typed: the caller's white after two line breaks means the persona listens.
        ASSERT_TRUE(guest->Read("\r\n\r\n\x1b[0;1;37m")) << guest->received;
        EXPECT_TRUE(WaitUntil([&] { return fs::is_socket(guest->runtimeDirectory + "/velora.sock"); }))
            << guest->door->err();
    }
    EXPECT_NE(guests[0]->door->pid(), guests[1]->door->pid());
    for (auto& guest : guests) SendAll(guest->caller, "bye\r\r");
    for (auto& guest : guests) {
        ASSERT_TRUE(guest->Read("Returning to The Velvet Lounge BBS")) << guest->received;
        const ExitStatus status = guest->door->Wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0) << guest->door->err();
        EXPECT_FALSE(fs::exists(guest->runtimeDirectory + "/velora.sock"));
    }
    // Both calls are the guest's, in the one log of the door directory.
    const std::string log = ReadText(doorDir / "velora.log");
    EXPECT_EQ(Occurrences(log, " GUEST CALLER\r\n"), 2) << log;
    EXPECT_EQ(Occurrences(log, "Sysop has exited chat.\r\n"), 2) << log;
}

}  // namespace
}  // namespace e2e::kit
