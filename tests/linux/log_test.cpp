// Log.txt: a fresh file at every open, never through a link, lines stamped and indented; copies in one folder
// each with a log of their own, and nothing another program does to the folder holding a start up.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "log.h"

// The tests link with --wrap=flock: every flock call in the test program comes here, and fails with
// failingFlockError while it is set, on the file failingFlockInode (or on every file where that is 0), as on
// a filesystem that cannot lock (NFS without its lock daemon: ENOLCK).
static int failingFlockError = 0;
static ino_t failingFlockInode = 0;
extern "C" int __real_flock(int fd, int operation);
extern "C" int __wrap_flock(int fd, int operation) {
    struct stat status;
    const bool failing = failingFlockError && (failingFlockInode == 0 ||
                                               (fstat(fd, &status) == 0 && status.st_ino == failingFlockInode));
    if (failing) {
        errno = failingFlockError;
        return -1;
    }
    return __real_flock(fd, operation);
}

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The log's lines split at CR LF; fails the test where a line ends otherwise.
std::vector<std::string> SplitLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    EXPECT_EQ(start, log.size()) << "every line ends in CR LF";
    return lines;
}

// Whether a line is "<milliseconds>:", the tabs, then the message.
bool IsLine(const std::string& line, int tabs, const std::string& message) {
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (!isdigit(static_cast<unsigned char>(line[i]))) return false;
    }
    return line.substr(colon + 1) == std::string(static_cast<size_t>(tabs), '\t') + message;
}

// Runs body in a process of its own, as the user uid where one is given, and waits for it for 30 s at most:
// its exit status, or -1 when it had not ended by then (it is killed).
int RunInChild(const std::function<int()>& body, uid_t uid = static_cast<uid_t>(-1)) {
    const pid_t child = fork();
    if (child == 0) {
        if (uid != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 30) break;
        const timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// A copy starting: its log opened, one line, closed; 0 when it wrote it.
int StartACopy(const std::string& path) {
    if (OpenLog(path.c_str()) != 0) return 1;
    WriteLog("the starting copy's line");
    CloseLog();
    return 0;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/log-test-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/Log.txt";
    }
    void TearDown() override {
        CloseLog();
        failingFlockError = 0;
        failingFlockInode = 0;
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    std::string path;
};

TEST_F(LogTest, LinesAreStampedIndentedAndEndInCrLf) {
    ASSERT_EQ(OpenLog(path.c_str()), 0);
    WriteLog("first %d", 1);
    BeginLogGroup();
    WriteLog("inner");
    BeginLogGroup();
    WriteLog("deeper");
    EndLogGroup();
    EndLogGroup();
    EndLogGroup();  // one too many does no harm
    WriteLog("last");
    CloseLog();
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(IsLine(lines[0], 0, "first 1")) << lines[0];
    EXPECT_TRUE(IsLine(lines[1], 1, "inner")) << lines[1];
    EXPECT_TRUE(IsLine(lines[2], 2, "deeper")) << lines[2];
    EXPECT_TRUE(IsLine(lines[3], 0, "last")) << lines[3];
}

TEST_F(LogTest, AnOverlongLineIsCutButStillEnds) {
    OpenLog(path.c_str());
    WriteLog("%s", std::string(5000, 'x').c_str());
    CloseLog();
    std::string log = ReadFile(path);
    EXPECT_LE(log.size(), 1024u);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(LogTest, StartsAfreshAndNeverWritesThroughALink) {
    {
        std::ofstream old(path);
        old << "old contents\n";
    }
    OpenLog(path.c_str());
    WriteLog("new");
    CloseLog();
    EXPECT_EQ(ReadFile(path).find("old"), std::string::npos);

    const std::string victim = folder + "/victim";
    {
        std::ofstream file(victim);
        file << "keep me";
    }
    unlink(path.c_str());
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    OpenLog(path.c_str());
    WriteLog("through the link?");
    CloseLog();
    EXPECT_EQ(ReadFile(victim), "keep me");
    struct stat status;
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << "the link is replaced by a file of our own";
}

// Another copy running from the same folder (on another display) holds its Log.txt locked while it writes it.
TEST_F(LogTest, ALogThatARunningCopyHoldsIsLeftAloneAndTheNextNameTaken) {
    const int running = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    ASSERT_EQ(write(running, "the first copy's line\r\n", 23), 23);

    ASSERT_EQ(OpenLog(path.c_str()), 0);
    WriteLog("the second copy's line");
    CloseLog();
    EXPECT_EQ(ReadFile(path), "the first copy's line\r\n");
    std::vector<std::string> lines = SplitLines(ReadFile(folder + "/Log-2.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsLine(lines[0], 0, "(" + path + " is being written by another copy of the game)")) << lines[0];
    EXPECT_TRUE(IsLine(lines[1], 0, "the second copy's line")) << lines[1];

    // Once the first copy has ended, the next start writes Log.txt afresh.
    close(running);
    ASSERT_EQ(OpenLog(path.c_str()), 0);
    WriteLog("a later start");
    CloseLog();
    lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsLine(lines[0], 0, "a later start")) << lines[0];
    EXPECT_FALSE(std::filesystem::exists(path + ".lock")) << "the lock on choosing a name is there only meanwhile";
}

// Anyone who may read a folder can flock it, another user too, for as long as they like: the start takes no
// lock of the folder's own.
TEST_F(LogTest, AFolderLockedByAnotherProgramHoldsNothingUp) {
    const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(RunInChild([&] { return StartACopy(path); }), 0) << "0: the log written; -1: still waiting after 30 s";
    close(held);
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsLine(lines[0], 0, "the starting copy's line")) << lines[0];
}

// The lock copies take turns by while each chooses its log's name is a file of the user's own beside the log,
// which only that user's programs can hold: one that holds it delays a start by a second at most, and the log
// says so. The same in a folder its user may write but not read (which cannot be opened to be locked).
TEST_F(LogTest, TheLockOnChoosingANameHeldByAnotherProgramIsWaitedForASecondAtMost) {
    struct Case {
        const char* what;
        mode_t mode;
        uid_t user;
    };
    std::vector<Case> cases = {{"a folder of the user's own", 0700, geteuid()}};
    if (geteuid() == 0) {
        // As a user of no account, which no other process is.
        cases.push_back({"a folder the user may write but not read", 0300, static_cast<uid_t>(3400000 + getpid())});
    } else {
        ADD_FAILURE() << "the write-only folder's case needs root, to start a copy as another user";
    }
    ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string inner = folder + "/" + std::to_string(i);
        const std::string log = inner + "/Log.txt";
        ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
        const int held = open((log + ".lock").c_str(), O_RDONLY | O_CREAT, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        ASSERT_EQ(fchown(held, cases[i].user, cases[i].user), 0);
        ASSERT_EQ(chown(inner.c_str(), cases[i].user, cases[i].user), 0);
        ASSERT_EQ(chmod(inner.c_str(), cases[i].mode), 0);
        EXPECT_EQ(RunInChild([&] { return StartACopy(log); }, cases[i].user), 0);
        close(held);
        const std::string written = ReadFile(log);
        std::vector<std::string> lines = SplitLines(written);
        EXPECT_TRUE(lines.size() == 2 &&
                    IsLine(lines[0], 0,
                           "(" + log + ".lock was held by another program for over a second; this log's name was "
                           "chosen without it)") &&
                    IsLine(lines[1], 0, "the starting copy's line")) << written;
    }
}

// Where a log's lock cannot be read, it is not taken for a stale one, unless no file in the folder can be locked
// at all: a running copy's log could never be told apart there, and the log says so.
TEST_F(LogTest, ALockThatCannotBeReadIsTakenAsHeldWhereLocksWork) {
    const int running = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    ASSERT_EQ(write(running, "the first copy's line\r\n", 23), 23);
    struct stat status;
    ASSERT_EQ(fstat(running, &status), 0);

    failingFlockError = ENOLCK;
    failingFlockInode = status.st_ino;
    ASSERT_EQ(StartACopy(path), 0);
    EXPECT_EQ(ReadFile(path), "the first copy's line\r\n");
    std::vector<std::string> lines = SplitLines(ReadFile(folder + "/Log-2.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsLine(lines[0], 0, "(" + path + " is being written by another copy of the game)")) << lines[0];
    EXPECT_TRUE(IsLine(lines[1], 0, "the starting copy's line")) << lines[1];
    close(running);

    // No lock works (NFS without its lock daemon): every start writes Log.txt afresh, saying why.
    failingFlockInode = 0;
    ASSERT_EQ(StartACopy(path), 0);
    lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsLine(lines[0], 0,
                       "(No file can be locked in this folder (No locks available): a copy started here on another "
                       "display would take this log's name)")) << lines[0];
    EXPECT_TRUE(IsLine(lines[1], 0, "the starting copy's line")) << lines[1];
    EXPECT_FALSE(std::filesystem::exists(path + ".lock")) << "the lock on choosing a name is not left behind";
}

TEST_F(LogTest, AFolderInTheWayMeansNoLogAndNoHarm) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(OpenLog(path.c_str()), -1);
    EXPECT_EQ(WriteLog("nowhere"), -1);
}

}  // namespace
