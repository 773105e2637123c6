// Log.txt on Windows: the file made afresh in the current folder (made beside it and renamed onto it, never
// written through a link) and the performance counter its lines count from: the output the core's log
// (core/log_writer.h) writes its lines to. Depends on kernel32 only. A copy of the game in another session
// writing its log in the same folder keeps it open without sharing: this copy then writes Log-2.txt beside it
// (or -3, ...).
#include <windows.h>

#include <string>

#include "core/frame_pacing.h"
#include "core/log_writer.h"

namespace {
// Copies of the game that may write their logs side by side in one folder.
constexpr int kMaxLogsInOneFolder = 9;
}  // namespace

static struct {
    HANDLE file = INVALID_HANDLE_VALUE;
    LARGE_INTEGER frequency = {};
} logFile;

long long ReadLogClock() {
    if (logFile.frequency.QuadPart == 0) QueryPerformanceFrequency(&logFile.frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return ConvertTicksToNanoseconds(now.QuadPart, logFile.frequency.QuadPart);
}

// "Log.txt" becomes "Log-2.txt" for n = 2: the name beside it for the n-th copy writing in one folder.
static std::wstring NameLogFor(const std::wstring& path, int n) {
    std::wstring name = path;
    if (n == 1) return name;
    const size_t slash = name.find_last_of(L"\\/");
    const size_t dot = name.rfind(L'.');
    const size_t at = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? dot : name.size();
    return name.insert(at, L"-" + std::to_wstring(n));
}

// Takes the read-only attribute off the file at name (a link itself, never what it points to), or puts it back:
// true where it was changed. A folder is left as it is.
static bool MarkReadOnly(const std::wstring& name, bool readOnly) {
    HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO basic;
    bool changed = false;
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
        !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) != readOnly) {
        basic.FileAttributes ^= FILE_ATTRIBUTE_READONLY;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        // Times of 0 are left as they are.
        basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
        basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
        changed = SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
    }
    CloseHandle(file);
    return changed;
}

// The log made under its own name renamed onto name, whatever file stands there. Windows refuses to rename
// onto a read-only file: the log is the game's own, deleted and written anew at every start, and one made
// read-only is replaced as any other, as on Linux (where a file's own mode does not keep it from being
// replaced in a folder the game may write); its attribute is taken off first, and put back where the rename
// is refused all the same (another copy holds it open). ERROR_SUCCESS, or why the rename was refused.
static DWORD ReplaceWithLog(const std::wstring& made, const std::wstring& name) {
    if (MoveFileExW(made.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (!MarkReadOnly(name, false)) return error;
    if (MoveFileExW(made.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) return ERROR_SUCCESS;
    error = GetLastError();
    MarkReadOnly(name, true);
    return error;
}

// True when a program holds the file at name open for writing, as a running copy of the game holds its log: it
// opens for reading where writers are let in, and not where they are kept out. Windows refuses to rename onto
// a file open in any program (a viewer reading the log too), and only this one is another copy's.
static bool IsBeingWritten(const std::wstring& name) {
    const auto opens = [&name](DWORD share) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return true;
    };
    return opens(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) &&
           !opens(FILE_SHARE_READ | FILE_SHARE_DELETE);
}

bool OpenLogOutput(const char* path) {
    wchar_t widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath, MAX_PATH) == 0) return false;
    // The log is made under a name of this process's own beside it, then renamed onto its name: whatever stood there
    // (an old log, a read-only one, a link) is replaced, never written through. Deleting it first would not do: Wine
    // deletes the file a link points to, not the link. A log another copy holds open refuses the rename, and this
    // copy writes Log-2.txt beside it (or -3, ...), as it does where another program holds it open (a viewer), saying
    // which; a folder refuses it too, and there is no log. The file is shared for deleting, so that it can be renamed
    // while open, and for reading, so that it can be read while the game writes it.
    const std::wstring made = std::wstring(widePath) + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    HANDLE file = CreateFileW(made.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    int n = 1;
    DWORD refused = ERROR_SUCCESS;  // why the log's own name was passed over
    bool written = false;           // by another copy
    for (; n <= kMaxLogsInOneFolder; ++n) {
        const std::wstring name = NameLogFor(widePath, n);
        const DWORD error = ReplaceWithLog(made, name);
        if (error == ERROR_SUCCESS) break;
        if (n == 1) {
            refused = error;
            written = IsBeingWritten(name);
        }
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            n = kMaxLogsInOneFolder + 1;
            break;
        }
    }
    if (n > kMaxLogsInOneFolder) {
        CloseHandle(file);
        DeleteFileW(made.c_str());
        return false;
    }
    logFile.file = file;
    if (n > 1 && written) NoteLogOpening("(%s is being written by another copy of the game)", path);
    if (n > 1 && !written) {
        NoteLogOpening("(%s could not be replaced (error %lu); this log is written beside it)", path, refused);
    }
    return true;
}

void CloseLogOutput() {
    CloseHandle(logFile.file);
    logFile.file = INVALID_HANDLE_VALUE;
}

bool WriteLogOutput(const char* line, int length) {
    DWORD written = 0;
    return WriteFile(logFile.file, line, static_cast<DWORD>(length), &written, nullptr) &&
           written == static_cast<DWORD>(length);
}
