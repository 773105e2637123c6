// Log.txt: a fresh file at every open, never through a link, lines stamped and indented.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "log.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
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
    std::string log = ReadFile(path);
    EXPECT_TRUE(std::regex_match(log, std::regex("[0-9]+:first 1\r\n[0-9]+:\tinner\r\n[0-9]+:\t\tdeeper\r\n"
                                                 "[0-9]+:last\r\n")))
        << log;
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

TEST_F(LogTest, AFolderInTheWayMeansNoLogAndNoHarm) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(OpenLog(path.c_str()), -1);
    EXPECT_EQ(WriteLog("nowhere"), -1);
}

}  // namespace
