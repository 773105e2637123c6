// Asset files through CreateFileW with the UTF-16 path from code page 932: 画像\… opens on a system of any
// locale (a program passing the Shift-JIS bytes to the ANSI functions would need a Japanese system locale).
// Depends on kernel32 only.
#include "windows/asset_file.h"

#include <windows.h>


#include "encoding.h"
#include "windows/wide_text.h"

// The system's message for an error code, in UTF-8 without its line end.
static std::string DescribeError(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = length && message ? ConvertWideToUtf8(message) : "error " + std::to_string(error);
    if (message) LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

namespace {
// Closes the file however the read ends.
struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
}  // namespace

AssetFile ReadAssetFile(const char* shiftJisPath, size_t maxBytes) {
    AssetFile file;
    char utf8[1024];
    const std::wstring wide = ConvertShiftJisToWide(shiftJisPath);
    if (ConvertShiftJisPath(shiftJisPath, utf8, sizeof utf8) <= 0 || wide.empty() || wide.size() >= 32767) {
        file.error = "the path is empty or too long";
        return file;
    }
    file.path = utf8;
    FileHandle opened;
    // A folder cannot be opened this way (that needs FILE_FLAG_BACKUP_SEMANTICS): it fails here.
    opened.handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        file.error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                         ? "it is a folder, not a file"
                         : DescribeError(error);
        return file;
    }
    if (GetFileType(opened.handle) != FILE_TYPE_DISK) {
        file.error = "it is not a regular file";
        return file;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(opened.handle, &size)) {
        file.error = DescribeError(GetLastError());
        return file;
    }
    if (!MakeRoomForAssetFile(&file, static_cast<unsigned long long>(size.QuadPart), maxBytes)) return file;
    size_t done = 0;
    while (done < file.bytes.size()) {
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(file.bytes.size() - done > (1u << 20) ? (1u << 20) : file.bytes.size() - done);
        if (!ReadFile(opened.handle, file.bytes.data() + done, want, &read, nullptr)) {
            file.error = DescribeError(GetLastError());
            file.bytes.clear();
            return file;
        }
        if (read == 0) break;
        done += read;
    }
    FinishAssetFile(&file, done);
    return file;
}
