#!/usr/bin/env bash
# Installs every tool the build and the tests need; safe to run again.
# Usage: install-deps.sh [--bench]   (--bench: also what bench/share-bench.sh needs)
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev googletest libgtest-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 fonts-wine fonts-wqy-microhei xvfb xdotool xclip x11-utils imagemagick cvs
  dpkg-dev file zip unzip man-db libxml2-utils bfs lintian bash-completion strace
)
# The delaying share (a FUSE file system in Debian's Python) and the peers timed on it.
if [ "${1:-}" = --bench ]; then packages+=(fuse3 python3-fusepy fd-find); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
