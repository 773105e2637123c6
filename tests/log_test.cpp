// Log.txt: a fresh file at every open, never through a link, lines stamped and indented.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log.h"

namespace {

// Binary mode keeps each CR LF as written. A file that can't be opened reads as an empty string.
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
    // Stepping by two skips the CR LF itself: for "a\r\nb\r\n" the finds are at 1 and 4, and start
    // ends at 6, the size. A bare LF does not split, it stays inside its line.
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    // Text after the last CR LF leaves start short of the size: "a\r\nb" stops at 3 of 4. The
    // lines found are still returned.
    EXPECT_EQ(start, log.size()) << "every line ends in CR LF";
    return lines;
}

// Whether a line is "<milliseconds>:", the tabs, then the message.
bool IsLine(const std::string& line, int tabs, const std::string& message) {
    // The first colon ends the stamp, so the message may hold colons of its own.
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (!isdigit(static_cast<unsigned char>(line[i]))) return false;
    }
    // The whole rest must match, so one tab too many fails as well: "12:\tinner" is a line for one
    // tab, not for none or two.
    return line.substr(colon + 1) == std::string(static_cast<size_t>(tabs), '\t') + message;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it picks over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/log-test-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/Log.txt";
    }
    void TearDown() override {
        // This also runs after tests that closed the log themselves or never got one open.
        CloseLog();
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
    // Two groups begun and three ended: the depth must stop at 0, so this line has no tabs.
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
    // The limit takes in the stamp and the CR LF, not just the message.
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
    // symlink fails where the name already exists, so the log just written has to go first.
    unlink(path.c_str());
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    OpenLog(path.c_str());
    WriteLog("through the link?");
    CloseLog();
    EXPECT_EQ(ReadFile(victim), "keep me");
    struct stat status;
    // lstat looks at the name itself; stat would follow a link to the victim, a regular file too,
    // and prove nothing.
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << "the link is replaced by a file of our own";
}

// Another copy running from the same folder (on another display) holds its Log.txt locked while it writes it.
TEST_F(LogTest, ALogThatARunningCopyHoldsIsLeftAloneAndTheNextNameTaken) {
    // A flock lock belongs to this open of the file, not to the process, so the test can play the
    // other copy itself.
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
    // A single line shows that the first copy's text is gone and that no note about a held log was
    // written.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsLine(lines[0], 0, "a later start")) << lines[0];
}

TEST_F(LogTest, AFolderInTheWayMeansNoLogAndNoHarm) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    // Unlike a held log, a folder does not lead to the next name: opening fails, and later writes
    // return -1.
    EXPECT_EQ(OpenLog(path.c_str()), -1);
    EXPECT_EQ(WriteLog("nowhere"), -1);
}

}  // namespace
