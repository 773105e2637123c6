// The single-copy mutex: "Local\<caption> (orukademu)", created and owned by the first copy; a second copy
// finds it there and ends at once. Race-free where a window search (FindWindowW) would not be: two copies
// started together both find no window. Depends on kernel32 only.
#include "windows/single_copy_mutex.h"

#include <windows.h>

#include <string>

static struct {
    HANDLE mutex = nullptr;
} singleCopy;

bool ClaimSingleCopy(const wchar_t* caption) {
    if (singleCopy.mutex) return true;
    // A kernel object's name may hold any character but '\', which would name a namespace.
    std::wstring name = caption;
    for (wchar_t& c : name) {
        if (c == L'\\') c = L'_';
    }
    name = L"Local\\" + name + L" (orukademu single copy)";
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (!mutex) return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    singleCopy.mutex = mutex;
    return true;
}

void ReleaseSingleCopy() {
    if (!singleCopy.mutex) return;
    ReleaseMutex(singleCopy.mutex);
    CloseHandle(singleCopy.mutex);
    singleCopy.mutex = nullptr;
}
