// The single copy on a page: navigator.locks.request with ifAvailable, which the browser grants to one tab of
// an origin at a time and takes back when that tab closes or crashes; no two tabs can both be granted it, however
// close together they ask. Browsers offer locks only to secure contexts (HTTPS, or 127.0.0.1 and localhost).
// Depends on the Web Locks API.
#include "web/single_copy_lock.h"

#include <emscripten.h>

#include <string>

EM_ASYNC_JS(int, RequestPageLock, (const char* name), {
    if (!navigator.locks) return 1;
    const lockName = UTF8ToString(name);
    return await new Promise(resolve => {
        navigator.locks.request(lockName, {ifAvailable: true}, lock => {
            if (!lock) {
                resolve(-1);
                return undefined;
            }
            resolve(0);
            // Held until released, or until the tab goes.
            return new Promise(release => { Module.webLock = release; });
        }).catch(() => resolve(1));
    });
});
EM_JS(void, ReleasePageLock, (), {
    if (Module.webLock) Module.webLock();
    Module.webLock = null;
});

static struct {
    bool held = false;
} singleCopy;

SingleCopyClaim ClaimSingleCopy(const char* caption, std::string* why) {
    const std::string lockName = std::string("orukademu single copy: ") + caption;
    const int claim = RequestPageLock(lockName.c_str());
    singleCopy.held = claim == 0;
    if (claim < 0) return SingleCopyClaim::Refused;
    if (claim == 0) return SingleCopyClaim::Claimed;
    *why = "No locks for the single copy on this page (not a secure context)";
    return SingleCopyClaim::Unguarded;
}

void ReleaseSingleCopy() {
    if (singleCopy.held) ReleasePageLock();
    singleCopy.held = false;
}
