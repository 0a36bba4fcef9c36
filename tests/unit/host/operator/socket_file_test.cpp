// The operator socket's file is made and removed through its directory's descriptor: when the
// directory is swapped for a symbolic link to another node's directory meanwhile, the other
// node's socket is left alone and the door's own goes; a directory that is itself a link is
// refused for the socket.
#include "host/operator/socket_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/system/unix_socket.h"
#include "support/temporary_directory.h"

namespace host {
namespace {

bool IsSocket(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

TEST(SocketFile, ASwappedDirectoryIsNeverFollowed) {
    sim::TemporaryDirectory dir("socket-file");
    const std::string node = dir.path() + "/node1", moved = dir.path() + "/moved", other = dir.path() + "/node2";
    ASSERT_EQ(mkdir(node.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    SocketPlace place;
    std::string error;
    const OwnedFd listening = MakeSocketFile(node + "/velora.sock", place, error);
    ASSERT_TRUE(listening.Valid()) << error;
    ASSERT_TRUE(IsSocket(node + "/velora.sock"));

    // Another node's live socket, and node1 swapped for a link to its directory.
    sockaddr_un address;
    ASSERT_TRUE(UnixAddress(other + "/velora.sock", address));
    const OwnedFd otherDoor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(bind(otherDoor.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(otherDoor.Get(), 4), 0);
    ASSERT_EQ(std::rename(node.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), node.c_str()), 0);

    RemoveSocketFile(place);
    EXPECT_TRUE(IsSocket(other + "/velora.sock")) << "another node's socket was removed";
    EXPECT_FALSE(IsSocket(moved + "/velora.sock")) << "the door's own socket was left";

    // A directory that is a symbolic link: refused for the socket, nothing made where it leads.
    SocketPlace refused;
    EXPECT_FALSE(MakeSocketFile(node + "/op.sock", refused, error).Valid());
    EXPECT_NE(error.find("a symbolic link is not followed"), std::string::npos) << error;
    EXPECT_FALSE(IsSocket(other + "/op.sock"));
}

}  // namespace
}  // namespace host
