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
// compositor made its socket there); the socket's device and inode and the caption name the file, so that every
// name that leads to the socket (a link, another spelling of its path) finds the same lock. The kernel lets the
// flock go however the holder ends. A copy with DISPLAY alone, on the XWayland of a compositor, takes the lock
// beside that compositor's socket too, found through the process that listens on the X server's socket (see
// FindCompositorSockets): a native copy there, with WAYLAND_DISPLAY alone, meets it.
//
// The X connection is XCB's, not Xlib's: nothing reads or writes it after the claim, and ending it neither
// blocks nor calls Xlib's process-wide handlers, so the lock can be let go from the handler of a lost display.
#include "linux/single_copy_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The Wayland sockets a copy locks beside at most: WAYLAND_DISPLAY's, or those of XWayland's compositor.
constexpr int kMaxWaylandLocks = 4;
// A listening socket's flag in /proc/net/unix (the kernel's __SO_ACCEPTCON).
constexpr unsigned long kSocketListens = 0x10000;
}  // namespace

static struct {
    xcb_connection_t* connection = nullptr;
    int fds[kMaxWaylandLocks] = {};
    std::string fdKeys[kMaxWaylandLocks];  // each lock's file
    int fdCount = 0;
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

// 0 with the lock ours, -1 when another copy holds it, 1 (with *why) when there is no safe place for it. The
// socket at the path is the compositor's identity, however the path reaches it (a name linked to it, a path
// through other folders or links, a second hard link): its device and inode name the file, in the folder
// that holds the socket itself.
static int ClaimBesideWaylandSocket(const std::string& socket, const std::string& caption, std::string* why) {
    char* real = realpath(socket.c_str(), nullptr);
    struct stat status;
    if (!real || stat(real, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        free(real);
        *why = "there is no Wayland socket at " + socket;
        return 1;
    }
    std::string folder = real;
    free(real);
    folder.resize(folder.rfind('/'));
    if (folder.empty()) folder = "/";
    if (!IsPrivateFolder(folder)) {
        *why = "the Wayland socket's folder is not this user's own";
        return 1;
    }
    char key[48];
    snprintf(key, sizeof key, "%llx:%llx", static_cast<unsigned long long>(status.st_dev),
             static_cast<unsigned long long>(status.st_ino));
    const std::string path = folder + (folder == "/" ? "" : "/") + "orukademu-" + HashName(caption + "\n" + key) +
                             ".lock";
    for (int i = 0; i < singleCopy.fdCount; ++i) {
        if (singleCopy.fdKeys[i] == path) return 0;
    }
    if (singleCopy.fdCount == kMaxWaylandLocks) {
        *why = "the compositor has too many Wayland sockets";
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
    singleCopy.fdKeys[singleCopy.fdCount] = path;
    singleCopy.fds[singleCopy.fdCount++] = fd;
    return 0;
}

// Where libwayland looks for the socket WAYLAND_DISPLAY names: the name itself when it is a path, else in
// XDG_RUNTIME_DIR. Empty (with *why) where there is none.
static std::string FindWaylandSocket(const char* wayland, std::string* why) {
    if (wayland[0] == '/') return wayland;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        *why = "XDG_RUNTIME_DIR is not set, so there is no Wayland socket";
        return std::string();
    }
    return std::string(runtime) + "/" + wayland;
}

// The Wayland sockets of the compositor whose XWayland the X connection reaches, where it is one. Compositors
// (sway and wlroots', mutter, kwin, weston) make XWayland's listening sockets themselves and hand them over, so
// the process that listens there, whom the kernel names for a local connection (SO_PEERCRED), is the compositor;
// of its listening sockets, Wayland's are those libwayland made with "<socket>.lock" beside. None where the X
// server listens itself (Xorg, Xvfb, an XWayland started by hand), is reached over TCP, or the compositor is out
// of this process's sight (another PID or network namespace, or a process whose /proc files are closed to us):
// then this copy meets a native one of the same session nowhere.
static int FindCompositorSockets(xcb_connection_t* connection, std::string* sockets, int most) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (getsockopt(xcb_get_file_descriptor(connection), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.pid <= 0) {
        return 0;
    }
    // The inodes of the sockets the listener has open.
    const std::string fdFolder = "/proc/" + std::to_string(peer.pid) + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    if (!fds) return 0;
    std::vector<unsigned long> inodes;
    while (const dirent* entry = readdir(fds)) {
        char target[64];
        const ssize_t length = readlink((fdFolder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        unsigned long inode;
        if (length <= 0) continue;
        target[length] = '\0';
        if (sscanf(target, "socket:[%lu]", &inode) == 1) inodes.push_back(inode);
    }
    closedir(fds);
    // Which of them listen at a path: "Num RefCount Protocol Flags Type St Inode Path" a line.
    FILE* table = fopen("/proc/net/unix", "re");
    if (!table) return 0;
    int count = 0;
    char line[4096 + 128];
    while (count < most && fgets(line, sizeof line, table)) {
        unsigned long flags, inode;
        int end = 0;
        if (sscanf(line, "%*s %*s %*s %lx %*s %*s %lu %n", &flags, &inode, &end) != 2 || !end ||
            line[end] != '/' || !(flags & kSocketListens)) {
            continue;
        }
        bool ours = false;
        for (unsigned long held : inodes) ours = ours || held == inode;
        std::string path = line + end;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        struct stat status;
        if (ours && stat((path + ".lock").c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            sockets[count++] = path;
        }
    }
    fclose(table);
    return count;
}

// ClaimSingleCopyOn's claim: 0, -1 or 1 for Claimed, Refused or Unguarded.
static int ClaimOnDisplays(const char* caption, const char* display, const char* wayland, std::string* why) {
    if (singleCopy.connection || singleCopy.fdCount > 0) return 0;
    const bool onWayland = wayland && *wayland, onX = display && *display;
    // Wherever WAYLAND_DISPLAY is set the compositor's socket is the session's key, whichever way the window
    // goes: a copy through XWayland and a native one are one. The X server named by DISPLAY is claimed too, so
    // that a copy there without WAYLAND_DISPLAY (started from another terminal, say) meets this one.
    std::string waylandWhy, xWhy;
    int waylandClaim = 1;
    if (onWayland) {
        const std::string socket = FindWaylandSocket(wayland, &waylandWhy);
        if (!socket.empty()) waylandClaim = ClaimBesideWaylandSocket(socket, caption, &waylandWhy);
    }
    if (waylandClaim < 0) return -1;
    const int xClaim = onX ? ClaimOnXServer(display, caption, &xWhy) : 1;
    if (xClaim < 0) {
        ReleaseSingleCopy();
        return -1;
    }
    // With DISPLAY alone, on the XWayland of a compositor, the lock beside that compositor's socket as well, so
    // that a native copy there (WAYLAND_DISPLAY alone) meets this one. Where it has no safe place, the X lock
    // is still this copy's.
    if (!onWayland && xClaim == 0) {
        std::string sockets[kMaxWaylandLocks];
        const int count = FindCompositorSockets(singleCopy.connection, sockets, kMaxWaylandLocks);
        for (int i = 0; i < count; ++i) {
            std::string ignored;
            if (ClaimBesideWaylandSocket(sockets[i], caption, &ignored) < 0) {
                ReleaseSingleCopy();
                return -1;
            }
        }
    }
    // Unguarded only where there is a display and neither lock could be had.
    if ((onWayland && waylandClaim == 0) || (onX && xClaim == 0) || (!onWayland && !onX)) return 0;
    *why = onWayland ? waylandWhy : xWhy;
    return 1;
}

SingleCopyClaim ClaimSingleCopyOn(const char* caption, const char* display, const char* wayland, std::string* why) {
    const int claim = ClaimOnDisplays(caption, display, wayland, why);
    return claim < 0 ? SingleCopyClaim::Refused : claim > 0 ? SingleCopyClaim::Unguarded : SingleCopyClaim::Claimed;
}

SingleCopyClaim ClaimSingleCopy(const char* caption, std::string* why) {
    std::string reason;
    const SingleCopyClaim claim = ClaimSingleCopyOn(caption, getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"), &reason);
    if (claim == SingleCopyClaim::Unguarded) *why = "No single-copy lock (" + reason + ")";
    return claim;
}

void ReleaseSingleCopy() {
    // The server destroys the window and so lets the selection go; the lock file stays, as removing it
    // could let a starting copy lock a name that is about to vanish.
    if (singleCopy.connection) xcb_disconnect(singleCopy.connection);
    singleCopy.connection = nullptr;
    for (int i = 0; i < singleCopy.fdCount; ++i) close(singleCopy.fds[i]);
    singleCopy.fdCount = 0;
}
