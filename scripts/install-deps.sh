#!/usr/bin/env bash
# Installs what building and testing Velora needs on Debian. As root it installs the missing
# packages with apt-get; as anyone else it names them and stops.
set -euo pipefail

packages=(g++ clang libclang-rt-14-dev cmake ninja-build make libgtest-dev libgmock-dev libbenchmark-dev tmux telnet procps man-db)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}"
  echo "install-deps: run as root, or: sudo apt-get install ${missing[*]}"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
