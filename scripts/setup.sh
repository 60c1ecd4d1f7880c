#!/usr/bin/env bash
# Installs every package the builds and tests need (Debian, as root or with sudo).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libfmt-dev libcli11-dev nlohmann-json3-dev libmimalloc-dev libssl-dev
  googletest libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64-posix wine64 wine
  xorriso genisoimage libarchive-tools rsync
  # Peak memory in the build-output benchmark (/usr/bin/time -v).
  time
  # Fuzzing: libstdc++ 12's std::expected needs clang 19.
  clang-19 libclang-rt-19-dev lld-19
  # The R5900 test executable of the function map tests.
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  # TOML reader for the recompiler configuration tests.
  libtoml11-dev
  # Unicode's data, from which the letter-case table of disc names is made.
  unicode-data
  # PS2Recomp's real runtime, which the real-game tests build: ffmpeg, and
  # raylib's X11, OpenGL and sound headers.
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libgl-dev libasound2-dev
  # Mesa's OpenGL, which the game draws with under Xvfb (natively and through wine).
  libgl1-mesa-dri
  # The desktop launcher on Linux, and its window tests.
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth dbus dbus-x11 xdotool x11-utils imagemagick
  # A window manager for the maximised start of the window test.
  openbox
  # The front end's browser tests.
  chromium nodejs
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The launcher's npm packages, pinned by their package-lock.json files: the
# front end's build and test tools, and the Windows host's libwebview.dll.
# Debian ships npm apart from nodejs (other node packages bring their own).
command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
root="$(cd "$(dirname "$0")/.." && pwd)"
npm_ci() {
  local dir="$1"; shift
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.osprey-lock"; then
    (cd "$dir" && npm ci --no-audit --no-fund "$@" && cp package-lock.json node_modules/.osprey-lock)
  fi
}
npm_ci "$root/launcher/ui"
npm_ci "$root/launcher" --ignore-scripts
