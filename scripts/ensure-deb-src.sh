#!/usr/bin/env bash
# Adds deb-src entries beside Debian's own entries when apt cannot yet find the source package
# named, so that apt-get source can fetch it.
# Usage: scripts/ensure-deb-src.sh SOURCE_PACKAGE
set -euo pipefail
if apt-cache showsrc "$1" 2>/dev/null | grep -q "^Package: $1\$"; then exit 0; fi
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    >/etc/apt/sources.list.d/debian-src.sources
else
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/debian-src.list
fi
apt-get update -qq
