// The single-copy lock where there is no X server, only a Wayland compositor: a file beside its socket. Each
// claim is made in a process of its own, as each copy of the game makes it. (On X the lock is a selection on
// the server, which the end-to-end tests check: window_test.sh, player_test.py's second_copy, fault_test.py.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "linux/single_copy_lock.h"

namespace {

const char kCaption[] = "オルカデム(開発中)";

class SingleCopyOnWaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/single-copy-test-XXXXXX";
        runtime = mkdtemp(pattern);
    }
    void TearDown() override {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
        for (int fd : sockets) close(fd);
        std::filesystem::remove_all(runtime);
    }

    // A compositor's socket, listening at name in the runtime folder.
    void StartCompositor(const char* name) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", runtime.c_str(), name);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(fd, 1), 0);
    }

    // A copy's claim in a process of its own, with XDG_RUNTIME_DIR at runtime: 0 (the only copy), 255 (another
    // copy holds it) or 1 (no safe place for it, the reason on the child's stderr).
    int Claim(const char* wayland) {
        const pid_t child = fork();
        if (child == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            std::string why;
            const SingleCopyClaim claim = ClaimSingleCopyOn(kCaption, nullptr, wayland, &why);
            if (claim == SingleCopyClaim::Unguarded) fprintf(stderr, "unguarded: %s\n", why.c_str());
            _exit(claim == SingleCopyClaim::Refused ? 255 : claim == SingleCopyClaim::Unguarded ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A copy that claims and then runs until it is killed.
    void StartHolder(const char* wayland) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        holder = fork();
        if (holder == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            std::string why;
            const bool claimed = ClaimSingleCopyOn(kCaption, nullptr, wayland, &why) == SingleCopyClaim::Claimed;
            const char answer = claimed ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char claimed = 0;
        ASSERT_EQ(read(ready[0], &claimed, 1), 1);
        close(ready[0]);
        ASSERT_EQ(claimed, 'y');
    }

    std::string runtime;
    pid_t holder = 0;
    std::vector<int> sockets;
};

// The socket is the compositor, whatever leads to it: a second name linked to it (ln -s wayland-1 wayland-0),
// a hard link, its path spelled out or spelled otherwise.
TEST_F(SingleCopyOnWaylandTest, OneCopyPerSocketHoweverNamedLetGoWhenTheHolderIsKilled) {
    StartCompositor("wayland-1");
    StartCompositor("wayland-2");
    ASSERT_EQ(symlink("wayland-1", (runtime + "/wayland-0").c_str()), 0);
    ASSERT_EQ(link((runtime + "/wayland-1").c_str(), (runtime + "/wayland-hard").c_str()), 0);
    StartHolder("wayland-1");
    const std::string folderName = std::filesystem::path(runtime).filename();
    for (const std::string& name : {std::string("wayland-1"), std::string("wayland-0"), std::string("wayland-hard"),
                                    runtime + "/wayland-1", runtime + "/wayland-0", runtime + "/./wayland-1",
                                    runtime + "/../" + folderName + "//wayland-1"}) {
        EXPECT_EQ(Claim(name.c_str()), 255) << "the same socket as " << name;
    }
    EXPECT_EQ(Claim("wayland-2"), 0) << "another compositor";
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    holder = 0;
    EXPECT_EQ(Claim("wayland-0"), 0) << "a copy killed lets go";
}

// A socket in a folder others may enter or that is not the user's, or no socket at all: no lock there, and the
// copy runs unguarded rather than refuse to start.
TEST_F(SingleCopyOnWaylandTest, NoLockBesideASocketInAFolderNotTheUsersOwn) {
    EXPECT_EQ(Claim("wayland-0"), 1) << "no socket";
    StartCompositor("wayland-0");
    ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);
    EXPECT_EQ(Claim("wayland-0"), 1);
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    EXPECT_EQ(Claim("wayland-0"), 0);
}

}  // namespace
