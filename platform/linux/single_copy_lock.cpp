// The single-copy lock.
//
// On X11 it is a selection on the X server the copies share, "_ORUKADEMU_SINGLE_COPY_<hash of the caption>",
// owned by an unmapped window of our own on a connection of the lock's own. Only the user's own session
// reaches that server (through its authorisation), so no other local user can take the selection first or
// take it away, and the server lets it go with the connection however the holder ends, kill -9 included. The
// server itself is the display's identity: ":0", ":0.0", "unix:0" or any other way to it find the same
// selection, whatever else the environment says, so the name needs only the caption. The claim is atomic
// under a server grab: look for an owner, take the selection where there is none.
//
// Not a file in a folder of our own: /run/user/UID is missing where the system makes none (su, ssh without a
// login session, cron, containers) and is removed at logout while a copy may still run; a name in /tmp is one
// another user can take first; the home folder may be missing (nobody's), or shared by several machines over
// NFS, each with a ":0" of its own. The X server is where the copies that must keep each other out meet, and
// only the user's own clients reach it.
//
// On Wayland there is no such server: the lock is (also, where DISPLAY is set) an flock on a file beside the
// compositor's socket, in the folder that holds it, which must be this user's own and closed to others (the
// compositor made its socket there); the socket's name and the caption name the file. The kernel lets the
// flock go however the holder ends.
//
// The X connection is XCB's, not Xlib's: nothing reads or writes it after the claim, and ending it neither
// blocks nor calls Xlib's process-wide handlers, so the lock can be let go from the handler of a lost display.
#include "linux/single_copy_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static struct {
    xcb_connection_t* connection = nullptr;
    int fd = -1;
} singleCopy;

// The caption may hold any bytes; names are made of its FNV-1a hash.
static std::string HashName(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char name[17];
    snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// The selection's owner, XCB_NONE when it has none, or -1 when the server did not answer.
static int64_t FindOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply) return -1;
    const int64_t owner = reply->owner;
    free(reply);
    return owner;
}

// 0 with the selection ours, -1 when another copy owns it, 1 (with *why) when the server could not be asked.
static int ClaimOnXServer(const char* display, const std::string& caption, std::string* why) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        *why = std::string("no connection to the X server ") + display;
        return 1;
    }
    const std::string name = "_ORUKADEMU_SINGLE_COPY_" + HashName(caption);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!atom || !screen) {
        free(atom);
        xcb_disconnect(connection);
        *why = "the X server did not answer";
        return 1;
    }
    const xcb_atom_t selection = atom->atom;
    free(atom);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, 0, window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // No other client's request runs between the look and the taking.
    xcb_grab_server(connection);
    int64_t owner = FindOwner(connection, selection);
    if (owner == XCB_NONE) xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(connection);
    if (owner == XCB_NONE) owner = FindOwner(connection, selection);
    if (owner == window) {
        singleCopy.connection = connection;
        return 0;
    }
    xcb_disconnect(connection);
    if (owner < 0) {
        *why = "the X server did not answer";
        return 1;
    }
    return -1;
}

// A folder of this user's own: owned by us, closed to others.
static bool IsPrivateFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 077) == 0;
}

// 0 with the lock ours, -1 when another copy holds it, 1 (with *why) when there is no safe place for it.
static int ClaimBesideWaylandSocket(const char* wayland, const std::string& caption, std::string* why) {
    // Where libwayland looks for the socket: the name itself when it is a path, else in XDG_RUNTIME_DIR.
    std::string socket = wayland;
    if (socket[0] != '/') {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) {
            *why = "XDG_RUNTIME_DIR is not set, so there is no Wayland socket";
            return 1;
        }
        socket = std::string(runtime) + "/" + socket;
    }
    const size_t slash = socket.rfind('/');
    char* folder = realpath(slash == 0 ? "/" : socket.substr(0, slash).c_str(), nullptr);
    const bool usable = folder && IsPrivateFolder(folder);
    const std::string path = folder ? std::string(folder) + "/orukademu-" +
                                          HashName(caption + "\n" + socket.substr(slash + 1)) + ".lock"
                                    : std::string();
    free(folder);
    if (!usable) {
        *why = "the Wayland socket's folder is not this user's own";
        return 1;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + strerror(errno);
        return 1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return -1;
        *why = "cannot lock " + path + ": " + strerror(error);
        return 1;
    }
    singleCopy.fd = fd;
    return 0;
}

int ClaimSingleCopy(const char* caption, const char* display, const char* wayland, std::string* why) {
    if (singleCopy.connection || singleCopy.fd >= 0) return 0;
    const bool onWayland = wayland && *wayland, onX = display && *display;
    // Wherever WAYLAND_DISPLAY is set the compositor's socket is the session's key, whichever way the window
    // goes: a copy through XWayland and a native one are one. The X server named by DISPLAY is claimed too, so
    // that a copy there without WAYLAND_DISPLAY (started from another terminal, say) meets this one.
    std::string waylandWhy, xWhy;
    const int waylandClaim = onWayland ? ClaimBesideWaylandSocket(wayland, caption, &waylandWhy) : 1;
    if (waylandClaim < 0) return -1;
    const int xClaim = onX ? ClaimOnXServer(display, caption, &xWhy) : 1;
    if (xClaim < 0) {
        ReleaseSingleCopy();
        return -1;
    }
    // Unguarded only where there is a display and neither lock could be had.
    if ((onWayland && waylandClaim == 0) || (onX && xClaim == 0) || (!onWayland && !onX)) return 0;
    *why = onWayland ? waylandWhy : xWhy;
    return 1;
}

void ReleaseSingleCopy() {
    // The server destroys the window and so lets the selection go; the lock file stays, as removing it
    // could let a starting copy lock a name that is about to vanish.
    if (singleCopy.connection) xcb_disconnect(singleCopy.connection);
    singleCopy.connection = nullptr;
    if (singleCopy.fd >= 0) close(singleCopy.fd);
    singleCopy.fd = -1;
}
