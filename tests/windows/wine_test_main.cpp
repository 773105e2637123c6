// The Windows tests' main: GoogleTest's own, but the process ends through TerminateProcess once the results
// are written. Under Wine, ExitProcess first closes the process's connection to its wineserver and only then
// runs the Unix exit (the C library's exit handlers, each shared library's destructors); the wineserver takes
// the closed connection for the process's end and, half a second later, sends SIGKILL to whatever is still
// there (server/process.c, the sigkill timer). A Unix exit held up that long turns a test that has passed into
// one "killed", as it once did with a dozen player cases starting beside it. TerminateProcess on the process
// itself goes to _exit at once: the connection closes with the process, and there is nothing left to kill.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
