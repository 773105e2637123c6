// A screenshot of an area of KWin's outputs through its D-Bus interface org.kde.KWin.ScreenShot2, written to
// the standard output as a PPM (8-bit RGB) in the outputs' own pixels (logical ones times their scale), without
// the pointer. KWin answers only a caller that a desktop file names: one whose Exec is this program's path and
// whose X-KDE-DBUS-Restricted-Interfaces has org.kde.KWin.ScreenShot2, in the session's XDG data folders.
// Usage: kwin_screenshot X Y WIDTH HEIGHT   (logical pixels; with DBUS_SESSION_BUS_ADDRESS set)
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// QImage's formats that KWin hands over: 32-bit words 0xAARRGGBB, or bytes R, G, B, A.
enum { kRgb32 = 4, kArgb32 = 5, kArgb32Premultiplied = 6, kRgbx8888 = 16, kRgba8888 = 17,
       kRgba8888Premultiplied = 18 };

static unsigned ReadUnsigned(GVariant* results, const char* name) {
    GVariant* value = g_variant_lookup_value(results, name, nullptr);
    if (!value) return 0;
    unsigned number = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value)
                      : g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)
                          ? static_cast<unsigned>(g_variant_get_int32(value))
                          : 0;
    g_variant_unref(value);
    return number;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        fprintf(stderr, "kwin_screenshot: no session bus: %s\n", error->message);
        return 1;
    }
    int ends[2];
    if (pipe(ends) != 0) return 1;
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // the list owns the write end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    GVariant* arguments = g_variant_new("(iiuua{sv}h)", atoi(argv[1]), atoi(argv[2]),
                                        static_cast<unsigned>(atoi(argv[3])), static_cast<unsigned>(atoi(argv[4])),
                                        &options, 0);
    // KWin answers once the area is captured, then writes the pixels into the pipe from a thread of its own.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea", arguments,
        G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
    g_object_unref(fds);
    if (!reply) {
        fprintf(stderr, "kwin_screenshot: CaptureArea failed: %s\n", error->message);
        return 1;
    }
    GVariant* results = g_variant_get_child_value(reply, 0);
    const unsigned width = ReadUnsigned(results, "width"), height = ReadUnsigned(results, "height");
    const unsigned stride = ReadUnsigned(results, "stride"), format = ReadUnsigned(results, "format");
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + got);
    if (width == 0 || height == 0 || stride < width * 4 || data.size() < static_cast<size_t>(stride) * height) {
        fprintf(stderr, "kwin_screenshot: %zu bytes for %u x %u (stride %u, format %u)\n", data.size(), width,
                height, stride, format);
        return 1;
    }
    const bool words = format == kRgb32 || format == kArgb32 || format == kArgb32Premultiplied;
    const bool bytes = format == kRgbx8888 || format == kRgba8888 || format == kRgba8888Premultiplied;
    if (!words && !bytes) {
        fprintf(stderr, "kwin_screenshot: QImage format %u not read here\n", format);
        return 1;
    }
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* pixel = &data[static_cast<size_t>(y) * stride + x * 4];
            if (words) {
                uint32_t word = pixel[0] | pixel[1] << 8 | pixel[2] << 16 | static_cast<uint32_t>(pixel[3]) << 24;
                ppm += static_cast<char>(word >> 16 & 0xff);
                ppm += static_cast<char>(word >> 8 & 0xff);
                ppm += static_cast<char>(word & 0xff);
            } else {
                ppm.append(reinterpret_cast<const char*>(pixel), 3);
            }
        }
    }
    fwrite(ppm.data(), 1, ppm.size(), stdout);
    g_variant_unref(results);
    g_variant_unref(reply);
    g_object_unref(bus);
    return fflush(stdout) == 0 ? 0 : 1;
}
