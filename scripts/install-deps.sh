#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing;
# given package names, installs those instead.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config libbullet-dev zlib1g-dev libkakasi2 kakasi-dic libgtest-dev libbenchmark-dev libassimp-dev libxml2-utils libssl-dev libxml2 libhdf5-103-1 cppcheck clang-14 lld)
[ $# -gt 0 ] && pkgs=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
