#!/usr/bin/env bash
# Installs the Debian packages the game needs to build (and, with "test", to run all its tests, the Windows
# build's under Wine and the page's in headless Chromium among them), where missing.
# Usage: tools/install-deps.sh [build|headless|package|test|windows|web|fresh-root|deb-check]
set -euo pipefail

# libdecor's cairo plugin draws the native window's title bar where the Wayland compositor draws none (GNOME).
build_packages=(cmake g++ make pkg-config libsdl2-dev libmpg123-dev libjpeg62-turbo-dev libfreetype-dev
  libfontconfig-dev libx11-dev libxcb1-dev libxi-dev libwayland-dev wayland-protocols fonts-ipafont-gothic
  libdecor-0-plugin-1-cairo)
# GNOME's compositor for the end-to-end cases: mutter in a D-Bus session of its own with PipeWire, its screen read
# through pipewiresrc and its remote desktop driven from Debian's python3 (python3-gi), its users looked up
# through nss_wrapper.
test_packages=(libgtest-dev libgmock-dev xvfb x11-utils xdotool imagemagick sox desktop-file-utils python3 openbox
  metacity x11-apps x11-xserver-utils weston sway grim xwayland libxkbcommon-dev
  mutter dbus-daemon pipewire wireplumber gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base
  python3-gi gir1.2-glib-2.0 libglib2.0-bin libnss-wrapper)
# KDE's compositor for its end-to-end cases: kwin_wayland with Breeze's title bars, as Plasma has them, its
# D-Bus session (dbus-run-session, dbus-send), and GIO for the helper that takes KWin's screenshots over D-Bus.
test_packages+=(kwin-wayland kwin-style-breeze dbus-bin libglib2.0-dev)

# What tools/package-deb.sh needs besides the build: dpkg-shlibdeps (dpkg-dev), file for CPack, lintian.
package_packages=(dpkg-dev file lintian)

# What ./run needs where there is no display: a virtual one, and tools to keep what it showed and played.
headless_packages=(xvfb xdotool imagemagick sox)

# What the Windows build (MinGW-w64), its package and its tests under Wine need: the cross compiler,
# Wine itself and the GStreamer plugins through which Wine's Media Foundation decodes MP3; for the tests, a
# sound device for Wine's ALSA driver: ALSA's file plugin (libasound2) in front of PulseAudio's plugin
# (libasound2-plugins) and a PulseAudio server of their own with a null sink, kept running by pacat.
windows_packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good googletest xvfb xdotool imagemagick openbox python3 x11-utils x11-apps
  pulseaudio pulseaudio-utils libasound2 libasound2-plugins)

# What the page (tools/build-web.sh, tools/package-web.sh) and its tests need besides the Linux build, whose
# tools write its text data: Debian's emscripten (with its own clang, binaryen and node), GoogleTest's sources
# for the unit tests under node, and headless Chromium driven by chromedriver through Selenium for the player
# cases, which compare the canvas with djpeg's decode of the picture; the same cases in headless Firefox ESR,
# driven by puppeteer-core from the npm registry (npm, unless the nodejs installed brings its own) and given a
# PulseAudio server of their own to play into.
web_packages=(emscripten nodejs googletest python3 chromium chromium-driver python3-selenium libjpeg-turbo-progs
  firefox-esr pulseaudio pulseaudio-utils)
command -v npm >/dev/null || web_packages+=(npm)

# What tools/test-fresh-root.sh needs to make its Debian 12 or 13 root, and git for the clone it puts there (a
# checkout has it, but ./test in such a root runs the tool again, for the package's case on Debian 13).
fresh_root_packages=(debootstrap debian-archive-keyring git)

# What tests/end_to_end/deb_package_test.sh needs to check a package built elsewhere (tools/test-fresh-root.sh
# --deb, in a root of another Debian release): its tools, and a compiler and Xlib's headers for its close helper.
deb_check_packages=(python3 xvfb x11-utils xdotool imagemagick openbox desktop-file-utils g++ libx11-dev)

packages=("${build_packages[@]}")
case "${1:-build}" in
  build) ;;
  headless) packages+=("${headless_packages[@]}") ;;
  package) packages+=("${package_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  web) packages+=("${web_packages[@]}") ;;
  fresh-root) packages=("${fresh_root_packages[@]}") ;;
  deb-check) packages=("${deb_check_packages[@]}") ;;
  # ./test runs the Windows build's and the page's tests too, and the package's in a Debian 13 root.
  test) packages+=("${test_packages[@]}" "${package_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}"
    "${fresh_root_packages[@]}") ;;
  *) echo "usage: $0 [build|headless|package|test|windows|web|fresh-root|deb-check]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "==> All needed packages are installed"
  exit 0
fi

echo "==> Installing with apt-get: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "error: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -qq || ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "error: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
