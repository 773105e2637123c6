// Whether libdecor, through which SDL draws a native window's title bar where the Wayland compositor draws none,
// has a plugin to draw it with.
#pragma once

#include <string>

// True where libdecor (libdecor-0.so.0, which SDL loads) loads and a plugin of its loads from the folder it
// looks in: LIBDECOR_PLUGIN_DIR where set, else its own (libdecor/plugins-1 beside the library). False
// otherwise, with what was looked at in *looked (the folder, or libdecor itself). libdecor and the plugin found
// are left loaded, for libdecor's own load of them next.
bool FindLibdecorPlugin(std::string* looked);
