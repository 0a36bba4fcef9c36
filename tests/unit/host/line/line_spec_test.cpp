// Reading --line.
#include <gtest/gtest.h>

#include <tuple>

#include "host/line/lines.h"

namespace host {
namespace {

using Kind = LineSpec::Kind;

TEST(ParseLineSpec, Accepted) {
    struct Row {
        const char* text;
        Kind kind;
        std::string path;
        int fd;
        int port;
    };
    const Row rows[] = {
        {"tty:/dev/ttyUSB0", Kind::Tty, "/dev/ttyUSB0", -1, 0},
        {"tty:relative:with:colons", Kind::Tty, "relative:with:colons", -1, 0},
        {"fd:0", Kind::Fd, "", 0, 0},
        {"fd:17", Kind::Fd, "", 17, 0},
        {"stdio", Kind::Stdio, "", -1, 0},
        {"listen:1", Kind::Listen, "", -1, 1},
        {"listen:65535", Kind::Listen, "", -1, 65535},
        {"none", Kind::None, "", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        LineSpec spec;
        spec.telnet = true;
        std::string error;
        ASSERT_TRUE(ParseLineSpec(row.text, spec, error)) << error;
        EXPECT_EQ(spec.kind, row.kind);
        EXPECT_EQ(spec.path, row.path);
        EXPECT_EQ(spec.fd, row.fd);
        EXPECT_EQ(spec.port, row.port);
        EXPECT_TRUE(spec.telnet);  // --telnet is not the option's to change
    }
}

// A bridge's address: the port after the last colon, an IPv6 address in brackets.
TEST(ParseLineSpec, ConnectTakesHostAndPort) {
    const std::tuple<const char*, const char*, int> rows[] = {
        {"connect:127.0.0.1:2000", "127.0.0.1", 2000},
        {"connect:bbs.example:1", "bbs.example", 1},
        {"connect:[::1]:65535", "::1", 65535},
    };
    for (const auto& [text, host, port] : rows) {
        SCOPED_TRACE(text);
        LineSpec spec;
        std::string error;
        ASSERT_TRUE(ParseLineSpec(text, spec, error)) << error;
        EXPECT_EQ(spec.kind, Kind::Connect);
        EXPECT_EQ(spec.host, host);
        EXPECT_EQ(spec.port, port);
    }
}

// A bridge on a Unix socket: an absolute path, colons and all, with no host or port.
TEST(ParseLineSpec, ConnectTakesTheAbsolutePathOfAUnixSocket) {
    for (const char* path : {"/run/bbs/door.sock", "/tmp/node:2/bridge", "/"}) {
        SCOPED_TRACE(path);
        LineSpec spec;
        std::string error;
        ASSERT_TRUE(ParseLineSpec(std::string("connect:") + path, spec, error)) << error;
        EXPECT_EQ(spec.kind, Kind::Connect);
        EXPECT_EQ(spec.path, path);
        EXPECT_EQ(spec.host, "");
        EXPECT_EQ(spec.port, 0);
    }
}

TEST(ParseLineSpec, RefusedWithOneLineReasonAndSpecUnchanged) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"x", "unknown --line kind 'x' (use tty:PATH, fd:N, stdio, listen:PORT, connect:HOST:PORT, connect:/PATH or none)"},
        {"", "unknown --line kind '' (use tty:PATH, fd:N, stdio, listen:PORT, connect:HOST:PORT, connect:/PATH or none)"},
        {"TTY:/dev/ttyS0", "unknown --line kind 'TTY' (use tty:PATH, fd:N, stdio, listen:PORT, connect:HOST:PORT, connect:/PATH or none)"},
        {"serial:/dev/ttyS0", "unknown --line kind 'serial' (use tty:PATH, fd:N, stdio, listen:PORT, connect:HOST:PORT, connect:/PATH or none)"},
        {"tty:", "--line tty: needs the device's path (tty:/dev/ttyS0)"},
        {"tty", "--line tty: needs the device's path (tty:/dev/ttyS0)"},
        {"fd:", "--line fd: needs a descriptor number, not ''"},
        {"fd:-1", "--line fd: needs a descriptor number, not '-1'"},
        {"fd:3x", "--line fd: needs a descriptor number, not '3x'"},
        {"fd:99999999999999999999", "--line fd: needs a descriptor number, not '99999999999999999999'"},
        {"listen:0", "--line listen: needs a port from 1 to 65535, not '0'"},
        {"listen:65536", "--line listen: needs a port from 1 to 65535, not '65536'"},
        {"listen:+23", "--line listen: needs a port from 1 to 65535, not '+23'"},
        {"connect:", "--line connect: needs HOST:PORT with a port from 1 to 65535 or the /PATH of a Unix socket, not ''"},
        {"connect:2000", "--line connect: needs HOST:PORT with a port from 1 to 65535 or the /PATH of a Unix socket, not '2000'"},
        {"connect::2000", "--line connect: needs HOST:PORT with a port from 1 to 65535 or the /PATH of a Unix socket, not ':2000'"},
        {"connect:localhost:0", "--line connect: needs HOST:PORT with a port from 1 to 65535 or the /PATH of a Unix socket, not 'localhost:0'"},
        {"connect:bridge.sock", "--line connect: needs HOST:PORT with a port from 1 to 65535 or the /PATH of a Unix socket, not 'bridge.sock'"},
        {"connect:localhost:x", "--line connect: needs HOST:PORT with a port from 1 to 65535 or the /PATH of a Unix socket, not 'localhost:x'"},
        {"stdio:x", "--line stdio takes no value"},
        {"none:", "--line none takes no value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        LineSpec spec;
        spec.kind = Kind::Stdio;
        std::string error;
        EXPECT_FALSE(ParseLineSpec(row.text, spec, error));
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(spec.kind, Kind::Stdio);
    }
}

}  // namespace
}  // namespace host
