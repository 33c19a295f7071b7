#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Brimsels, or
# says exactly how when it cannot (not root).
#   scripts/deps.sh [PACKAGE...]          the Linux build (and any extra packages)
#   scripts/deps.sh --win32 [PACKAGE...]  the Windows cross build and wine instead
set -euo pipefail

win32=0
if [ "${1:-}" = "--win32" ]; then
  win32=1
  shift
fi

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
if [ $win32 -eq 1 ]; then
  # The posix thread model: the win32 one of GCC 12 has no std::thread or
  # std::mutex. wine32 is the i386 loader that runs the 32-bit programs; the
  # GoogleTest sources are cross-built with the suite.
  pkgs=(g++-mingw-w64-i686-posix mingw-w64-i686-dev wine wine32:i386 googletest)
else
  command -v g++ >/dev/null || need+=(g++)
  command -v pkg-config >/dev/null || need+=(pkg-config)
  command -v awk >/dev/null || need+=(mawk)
  # libfmt-dev: the {fmt} peer of brimbench's log-line job.
  pkgs=(liburing-dev libgtest-dev libfmt-dev)
fi
for pkg in "${pkgs[@]}" "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if [ $win32 -eq 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "Missing packages: ${need[*]}"
    echo "Install them with:  sudo apt-get install -y ${need[*]}"
    exit 1
  fi
  exit 0
fi

# wine32:i386 can only be had once dpkg knows the i386 architecture, and apt
# lists its packages only after the next update. Recommends would bring in a
# desktop's worth of fonts, sound and graphics libraries that a headless wine
# never loads. Installing wine32:i386 may upgrade a few amd64 system libraries
# (libc6 and others) to the version of their i386 twins.
add_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || add_i386=1
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ $add_i386 -eq 1 ]; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
else
  echo "Missing packages: ${need[*]}"
  echo "Install them with:"
  if [ $add_i386 -eq 1 ]; then
    echo "  sudo dpkg --add-architecture i386"
  fi
  echo "  sudo apt-get update"
  echo "  sudo apt-get install -y --no-install-recommends ${need[*]}"
  exit 1
fi
