// The single-copy mutex: "Local\<caption> (orukademu)", created and owned by the first copy; a second copy
// finds it there and ends at once. Race-free where a window search (FindWindowW) would not be: two copies
// started together both find no window. Depends on kernel32 only.
#include "windows/single_copy_mutex.h"

#include <windows.h>

#include <string>

#include "windows/wide_text.h"

static struct {
    HANDLE mutex = nullptr;
} singleCopy;

SingleCopyClaim ClaimSingleCopy(const char* caption, std::string* /*why*/) {
    if (singleCopy.mutex) return SingleCopyClaim::Claimed;
    // A kernel object's name may hold any character but '\', which would name a namespace.
    std::wstring name = ConvertUtf8ToWide(caption);
    for (wchar_t& c : name) {
        if (c == L'\\') c = L'_';
    }
    name = L"Local\\" + name + L" (orukademu single copy)";
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (!mutex) return SingleCopyClaim::Refused;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return SingleCopyClaim::Refused;
    }
    singleCopy.mutex = mutex;
    return SingleCopyClaim::Claimed;
}

void ReleaseSingleCopy() {
    if (!singleCopy.mutex) return;
    ReleaseMutex(singleCopy.mutex);
    CloseHandle(singleCopy.mutex);
    singleCopy.mutex = nullptr;
}
