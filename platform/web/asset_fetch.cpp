// Asset files fetched from the page's own origin: the game's path made a relative URL one folder name at a
// time (each percent-encoded, so that no name can make a query, a fragment or another host of it), fetched
// with the browser's cache as any page file is, its size checked by the core's rules before the body is read
// (from Content-Length) and again as it arrives, so that no file past the limit is ever held whole; a transfer
// from which nothing has come for page.js's bound is given up (a stalled file is one that cannot be read).
// Depends on fetch through page.js (Module.page.fetchUnlessStalled) and ASYNCIFY.
#include "web/asset_fetch.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "core/asset_limits.h"
#include "core/asset_loads.h"

// The bytes fetched, or -1 with the reason kept for TakeFetchError; the body read only up to maxBytes + 1.
EM_ASYNC_JS(double, FetchAssetBytes, (const char* path, double maxBytes), {
    const state = Module.webFetch = {bytes: null, error: ""};
    const names = UTF8ToString(path).split("/");
    const url = new URL(names.map(encodeURIComponent).join("/"), document.baseURI);
    if (url.origin !== location.origin) {
        state.error = "it is not on the page's own server";
        return -1;
    }
    try {
        const options = {credentials: "same-origin", redirect: "follow"};
        const transfer = await Module.page.fetchUnlessStalled(url.href, options);
        const response = transfer.response;
        // A static server sends the address of a folder on with a slash added (and then lists the folder).
        if (response.redirected) {
            transfer.cancel();
            const to = new URL(response.url);
            state.error = to.pathname === url.pathname + "/" ? "it is a folder, not a file"
                                                             : "the server sends it from another address";
            return -1;
        }
        if (!response.ok) {
            transfer.cancel();
            const answer = ("the server answered " + response.status + " " + response.statusText).trim();
            state.error = response.status === 404 ? "No such file or directory" : answer;
            return -1;
        }
        const declared = Number(response.headers.get("Content-Length"));
        if (declared > maxBytes && !response.headers.get("Content-Encoding")) {
            transfer.cancel();
            return declared;
        }
        const body = await transfer.readBody(maxBytes);
        state.bytes = body.bytes;
        return body.size;
    } catch (error) {
        state.error = error.message;
        return -1;
    }
});
EM_JS(void, CopyFetchedBytes, (void* to, double size), {
    HEAPU8.set(Module.webFetch.bytes.subarray(0, size), to);
    Module.webFetch = null;
});
EM_JS(char*, TakeFetchError, (), {
    const text = Module.webFetch ? Module.webFetch.error : "it could not be fetched";
    Module.webFetch = null;
    const length = lengthBytesUTF8(text) + 1;
    const copy = _malloc(length);
    stringToUTF8(text, copy, length);
    return copy;
});

// page.js bounds the files it fetches for the game before the press by the same limit as the game's loads.
extern "C" EMSCRIPTEN_KEEPALIVE double GetAssetFileLimit() {
    return static_cast<double>(kMaxAssetFileBytes);
}

AssetFile ReadAssetFile(const char* shiftJisPath, size_t maxBytes) {
    AssetFile file;
    if (!NameAssetFile(&file, shiftJisPath)) return file;
    const char* path = file.path.c_str();
    const double size = FetchAssetBytes(path, static_cast<double>(maxBytes));
    if (size < 0) {
        char* error = TakeFetchError();
        file.error = error;
        free(error);
        return file;
    }
    if (!MakeRoomForAssetFile(&file, static_cast<unsigned long long>(size), maxBytes)) return file;
    CopyFetchedBytes(file.bytes.data(), size);
    FinishAssetFile(&file, file.bytes.size());
    return file;
}
