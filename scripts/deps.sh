#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Brimsels, or
# says exactly how when it cannot (not root).
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v awk >/dev/null || need+=(mawk)
for pkg in liburing-dev libgtest-dev libbenchmark-dev "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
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
