/*
 * Follows a descriptor through the end of a scope, moves, Release and Reset by keeping its bare
 * number and asking the kernel whether it is still open. Nothing may be opened between a close and
 * its check, since the lowest free number is given out again.
 */
#include "host/system/owned_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int OpenDevNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(OwnedFd, ClosesOnceWhenItsOwnerGoes) {
    int raw = -1;
    {
        host::OwnedFd fd(OpenDevNull());
        raw = fd.Get();
        ASSERT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
}

TEST(OwnedFd, MovedOwnershipClosesInTheNewOwnerOnly) {
    host::OwnedFd first(OpenDevNull());
    const int raw = first.Get();
    host::OwnedFd second(std::move(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), raw);
    host::OwnedFd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(raw));
    third.Reset();
    EXPECT_FALSE(IsOpen(raw));
    EXPECT_FALSE(third.Valid());
}

TEST(OwnedFd, ReleaseHandsTheDescriptorOnOpen) {
    int raw = -1;
    {
        host::OwnedFd fd(OpenDevNull());
        raw = fd.Release();
        EXPECT_FALSE(fd.Valid());
    }
    EXPECT_TRUE(IsOpen(raw));
    close(raw);
}

TEST(OwnedFd, ResetClosesTheOldAndHoldsTheNew) {
    host::OwnedFd fd(OpenDevNull());
    const int old = fd.Get();
    // Opened while the old one is still open, so the numbers differ and the check on old can't be
    // answered by the new one.
    const int next = OpenDevNull();
    fd.Reset(next);
    EXPECT_FALSE(IsOpen(old));
    EXPECT_EQ(fd.Get(), next);
}

}  // namespace
