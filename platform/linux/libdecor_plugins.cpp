// libdecor's plugins looked for as libdecor looks for them: each *.so file of its folder loaded, a plugin where
// it has libdecor_plugin_description. Without one libdecor prints "No plugins found, falling back on no
// decorations" to the terminal alone, and the window has no caption, no close button and cannot be moved.
// libdecor and the plugin found stay loaded: libdecor loads them next, for the window, and gets them as they are
// (a plugin unloaded would have to load its libraries, cairo's and pango's, again; what their constructors
// allocate would be left behind by an unloaded library). Depends on libdl only.
#include "linux/libdecor_plugins.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

// The folder libdecor's build names: plugins-1 in a folder libdecor beside the library (Debian's layout).
static std::string FindLibdecorFolder(std::string* looked) {
    void* library = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        *looked = "libdecor-0.so.0 does not load";
        return "";
    }
    Dl_info info = {};
    void* symbol = dlsym(library, "libdecor_new");
    std::string path = symbol && dladdr(symbol, &info) && info.dli_fname ? info.dli_fname : "";
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *looked = "libdecor-0.so.0's folder is unknown";
        return "";
    }
    return path.substr(0, slash) + "/libdecor/plugins-1";
}

bool FindLibdecorPlugin(std::string* looked) {
    const char* chosen = getenv("LIBDECOR_PLUGIN_DIR");
    const std::string folder = chosen && *chosen ? std::string(chosen) : FindLibdecorFolder(looked);
    if (folder.empty()) return false;
    *looked = folder;
    DIR* entries = opendir(folder.c_str());
    if (!entries) return false;
    bool found = false;
    while (const dirent* entry = readdir(entries)) {
        const size_t length = strlen(entry->d_name);
        if (length < 3 || strcmp(entry->d_name + length - 3, ".so") != 0) continue;
        void* plugin = dlopen((folder + "/" + entry->d_name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!plugin) continue;
        found = dlsym(plugin, "libdecor_plugin_description") != nullptr;
        if (found) break;
        dlclose(plugin);
    }
    closedir(entries);
    return found;
}
