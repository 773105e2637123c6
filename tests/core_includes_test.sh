#!/bin/sh
# The portable core includes only the C++ library, its own headers and the game's view of the platform: no
# system or library header can reach it, even one the compiler would find without an include folder
# (X11, libjpeg, POSIX), so that the core builds the same on every system.
# Usage: core_includes_test.sh PLATFORM_FOLDER
set -eu
core="$1/core"
standard='algorithm|climits|condition_variable|cstdarg|cstddef|cstdint|cstdio|cstring|cstdlib|exception|memory|mutex|new|string|thread|unordered_map|utility|vector'
game_view='window|image|sound|text|mouse|log|encoding'
found=$(grep -Hn '^[[:space:]]*#[[:space:]]*include' "$core"/*.h "$core"/*.cpp |
  grep -Ev "#[[:space:]]*include (<($standard)>|\"core/[a-z_0-9]+\\.h\"|\"($game_view)\\.h\")" || true)
if [ -n "$found" ]; then
  echo "FAIL: the core includes what is not the C++ library, the core or the game's view of the platform:"
  echo "$found"
  exit 1
fi
echo "PASS: $(cat "$core"/*.h "$core"/*.cpp | grep -c '#[[:space:]]*include') includes, all portable"
