// Reading an asset file: only regular files are read, and nothing a user can put in the way blocks or breaks it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "linux/asset_file.h"

namespace {

// Gives each test a fresh folder under /tmp, which the test fills with files, links and other
// nodes before handing their paths to ReadAssetFile with a size limit. The checks look at the
// error text, empty on success, and at the bytes and path returned. SetUp must have run before In
// builds a path, and TearDown removes the folder with all it holds.
class AssetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array.
        char pattern[] = "/tmp/asset-file-test-XXXXXX";
        folder = mkdtemp(pattern);
    }
    // remove_all deletes links themselves without following them, so dangling and looping ones go
    // too.
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string In(const char* name) const { return folder + "/" + name; }
    std::string folder;
};

TEST_F(AssetFileTest, ReadsARegularFileWholeAndThroughALink) {
    // The temporary stream closes at the end of the statement, so all 5000 bytes are written
    // before the read.
    std::ofstream(In("tune.mp3"), std::ios::binary) << std::string(5000, 'x');
    ASSERT_EQ(symlink("tune.mp3", In("link.mp3").c_str()), 0);
    for (const char* name : {"tune.mp3", "link.mp3"}) {
        AssetFile file = ReadAssetFile(In(name).c_str(), 1 << 20);
        EXPECT_EQ(file.error, "") << name;
        EXPECT_EQ(file.bytes.size(), 5000u) << name;
        // Through the link, the path reported is still the link's own, not its target's.
        EXPECT_EQ(file.path, In(name));
    }
}

TEST_F(AssetFileTest, RefusesWhatIsNoReadableFileWithoutBlocking) {
    std::ofstream(In("empty.jpg"));
    std::ofstream(In("large.jpg"), std::ios::binary) << std::string(2000, 'x');
    ASSERT_EQ(mkdir(In("folder.jpg").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(In("fifo.jpg").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere.jpg", In("dangling.jpg").c_str()), 0);
    ASSERT_EQ(symlink("loop-b.jpg", In("loop-a.jpg").c_str()), 0);
    ASSERT_EQ(symlink("loop-a.jpg", In("loop-b.jpg").c_str()), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.jpg", "No such file"},
        {"empty.jpg", "empty"},
        {"large.jpg", "larger than 1000 bytes"},
        {"folder.jpg", "folder"},
        {"fifo.jpg", "not a regular file"},  // opening a FIFO with no writer must not wait for one
        {"dangling.jpg", "No such file"},
        {"loop-a.jpg", "symbolic links"},
        {"/dev/zero", "not a regular file"},
    };
    for (const Case& c : cases) {
        // Only /dev/zero is absolute and used as it stands.
        const std::string path = c.name[0] == '/' ? c.name : In(c.name);
        AssetFile file = ReadAssetFile(path.c_str(), 1000);
        EXPECT_NE(file.error.find(c.reason), std::string::npos) << c.name << ": " << file.error;
        EXPECT_TRUE(file.bytes.empty()) << c.name;
    }
}

TEST_F(AssetFileTest, RefusesAFileItMayNotRead) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::ofstream(In("secret.jpg")) << "x";
    // Mode 0 does not hinder TearDown: deleting a file takes write permission on its folder.
    ASSERT_EQ(chmod(In("secret.jpg").c_str(), 0), 0);
    AssetFile file = ReadAssetFile(In("secret.jpg").c_str(), 1000);
    EXPECT_NE(file.error.find("Permission denied"), std::string::npos) << file.error;
}

TEST_F(AssetFileTest, PathsThatCannotBeConvertedAreRefused) {
    EXPECT_NE(ReadAssetFile("", 1000).error, "");
    // 5000 characters exceed Linux's PATH_MAX of 4096.
    EXPECT_NE(ReadAssetFile(std::string(5000, 'a').c_str(), 1000).error, "");
}

}  // namespace
