// Asset files fetched from the page's own origin: the game's path made a relative URL one folder name at a
// time (each percent-encoded, so that no name can make a query, a fragment or another host of it), fetched
// with the browser's cache as any page file is, its size checked by the core's rules before the body is read
// (from Content-Length) and again as it arrives, so that no file past the limit is ever held whole.
// Depends on fetch and ASYNCIFY.
#include "web/asset_fetch.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "encoding.h"

// The bytes fetched, or -1 with the reason kept for TakeFetchError; the body read only up to maxBytes + 1.
EM_ASYNC_JS(double, FetchAssetBytes, (const char* path, double maxBytes), {
    const state = Module.webFetch = {bytes: null, error: ""};
    const names = UTF8ToString(path).split("/");
    const url = new URL(names.map(encodeURIComponent).join("/"), document.baseURI);
    if (url.origin !== location.origin) {
        state.error = "it is not on the page's own server";
        return -1;
    }
    let response;
    try {
        response = await fetch(url.href, {credentials: "same-origin", redirect: "follow"});
    } catch (error) {
        state.error = "it could not be fetched (" + error.message + ")";
        return -1;
    }
    // A static server sends the address of a folder on with a slash added (and then lists the folder).
    if (response.redirected) {
        const to = new URL(response.url);
        state.error = to.pathname === url.pathname + "/" ? "it is a folder, not a file"
                                                         : "the server sends it from another address";
        return -1;
    }
    if (response.status === 404) {
        state.error = "No such file or directory";
        return -1;
    }
    if (!response.ok) {
        state.error = ("the server answered " + response.status + " " + response.statusText).trim();
        return -1;
    }
    const declared = Number(response.headers.get("Content-Length"));
    if (declared > maxBytes && !response.headers.get("Content-Encoding")) {
        if (response.body) response.body.cancel();
        return declared;
    }
    const chunks = [];
    let size = 0;
    try {
        const reader = response.body.getReader();
        for (;;) {
            const {done, value} = await reader.read();
            if (done) break;
            chunks.push(value);
            size += value.length;
            if (size > maxBytes) {
                reader.cancel();
                return size;
            }
        }
    } catch (error) {
        state.error = "it could not be read whole (" + error.message + ")";
        return -1;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
    }
    state.bytes = bytes;
    return size;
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

AssetFile ReadAssetFile(const char* shiftJisPath, size_t maxBytes) {
    AssetFile file;
    char path[4096];
    if (ConvertShiftJisPath(shiftJisPath, path, sizeof path) <= 0) {
        file.error = "the path is empty or too long";
        return file;
    }
    file.path = path;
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
