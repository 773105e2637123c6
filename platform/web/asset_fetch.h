// Reading an asset file whole from the page's own server.
#pragma once
#include <cstddef>

#include "core/asset_loading.h"

// The core's loading calls this with the caller's Shift-JIS path ('\' separates folders), read relative to the
// page's address, up to maxBytes. Only the page's own origin is asked; what the server sends for a folder (a
// redirect to it with a '/') is refused.
AssetFile ReadAssetFile(const char* shiftJisPath, size_t maxBytes);
