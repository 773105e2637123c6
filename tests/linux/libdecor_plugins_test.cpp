// libdecor's plugins looked for as libdecor looks: only a library with a plugin's description counts.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "linux/libdecor_plugins.h"

namespace {

// Runs FindLibdecorPlugin on folders named through LIBDECOR_PLUGIN_DIR, checking both its answer
// and the folder it reports. Each test starts with the variable naming a new, empty folder; as the
// variable belongs to the whole process, its earlier value is put back afterwards.
class LibdecorPluginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/libdecor-plugins-test-XXXXXX";
        folder = mkdtemp(pattern);
        const char* chosen = getenv("LIBDECOR_PLUGIN_DIR");
        // Copied before setenv, which may invalidate the pointer getenv gave.
        if (chosen) before = chosen;
        setenv("LIBDECOR_PLUGIN_DIR", folder.c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        if (before.empty()) {
            unsetenv("LIBDECOR_PLUGIN_DIR");
        } else {
            setenv("LIBDECOR_PLUGIN_DIR", before.c_str(), 1);
        }
    }
    std::string folder, before;
};

TEST_F(LibdecorPluginsTest, AnEmptyFolderOrOneOfNonPluginsHasNone) {
    std::string looked;
    EXPECT_FALSE(FindLibdecorPlugin(&looked));
    EXPECT_EQ(looked, folder);
    // Not a library; and a library, but no plugin: a copy of libdecor itself, which is no plugin of its own.
    std::ofstream(folder + "/libdecor-broken.so") << "not a library";
    void* libdecor = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!libdecor) GTEST_SKIP() << "no libdecor-0.so.0 to copy";
    Dl_info library = {};
    // dlopen was given a bare name, so the path of the file to copy comes from dladdr, by the
    // address of a function inside the library; it returns 0 on failure.
    ASSERT_NE(dladdr(dlsym(libdecor, "libdecor_new"), &library), 0);
    std::filesystem::copy_file(library.dli_fname, folder + "/libdecor-other.so");
    // Both files are in the folder by now, so one false answer covers the two.
    EXPECT_FALSE(FindLibdecorPlugin(&looked));
}

TEST_F(LibdecorPluginsTest, AMissingFolderHasNone) {
    setenv("LIBDECOR_PLUGIN_DIR", (folder + "/missing").c_str(), 1);
    std::string looked;
    EXPECT_FALSE(FindLibdecorPlugin(&looked));
    EXPECT_EQ(looked, folder + "/missing");
}

TEST_F(LibdecorPluginsTest, FindsTheInstalledCairoPluginInLibdecorsOwnFolder) {
    unsetenv("LIBDECOR_PLUGIN_DIR");
    std::string looked;
    const bool found = FindLibdecorPlugin(&looked);
    // The folder reported decides whether the plugin is installed, so a machine without it skips
    // rather than fails.
    if (!std::filesystem::exists(looked + "/libdecor-cairo.so")) GTEST_SKIP() << "no cairo plugin in " << looked;
    EXPECT_TRUE(found) << looked;
}

}  // namespace
