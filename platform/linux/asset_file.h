// Reading an asset file whole, safely: the one way the loaders open what a user may have replaced.
#pragma once
#include <cstddef>

#include "core/asset_loading.h"

// The core's loading calls this with the caller's Shift-JIS path. Only regular files are read (a folder, a FIFO
// or a device is refused without blocking), up to maxBytes.
AssetFile ReadAssetFile(const char* shiftJisPath, size_t maxBytes);
