#!/usr/bin/env bash
# Installs what building, running and testing the tester needs on Debian 12.
# Runs apt-get as root, or through sudo for anyone else; does nothing when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev libcap-ng-dev patchelf
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    # Near matches of the fonts the windows were designed with.
    fonts-dejavu-core fonts-liberation fonts-urw-base35
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
# 32-bit packages (wine32 for the Windows checks) need the i386 architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
