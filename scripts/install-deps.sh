#!/usr/bin/env bash
# Installs what Velora needs on Debian (12 and 13 alike). As root it installs the missing
# packages with apt-get; as anyone else it names them and stops with exit code 1.
#
#   scripts/install-deps.sh build   what building the door needs (make demo, make install)
#   scripts/install-deps.sh         everything: building, the tests, the fuzz targets, the
#                                   benchmarks and the Debian package (make test, make deb)
set -euo pipefail

build_packages=(g++ cmake ninja-build make)
test_packages=(clang libgtest-dev libgmock-dev libbenchmark-dev tmux inetutils-telnet procps man-db
               debhelper dpkg-dev fakeroot lintian)

case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [build]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The fuzz targets need clang's runtime libraries, packaged per clang version
# (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on Debian 13): the name follows the
# clang that is installed, or the one the clang package would bring.
clang_runtime() {
  local version=""
  if command -v clang >/dev/null 2>&1; then
    version=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  else
    version=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  fi
  [ -n "$version" ] || return 0
  # Older releases kept the runtime in libclang-common-N-dev, which clang brings itself.
  if apt-cache show "libclang-rt-$version-dev" >/dev/null 2>&1; then echo "libclang-rt-$version-dev"; fi
}

missing_of() {
  local p
  for p in "$@"; do installed "$p" || echo "$p"; done
}

apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  if [ -z "${updated:-}" ]; then apt-get update -q; updated=1; fi
  apt-get install -y -q --no-install-recommends "$@"
}

mapfile -t missing < <(missing_of "${packages[@]}")
runtime=""
if [ "${1:-all}" = all ]; then runtime=$(clang_runtime); fi
if [ -n "$runtime" ] && ! installed "$runtime"; then missing+=("$runtime"); fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}"
  echo "install-deps: run as root, or: sudo apt-get install ${missing[*]}"
  exit 1
fi

apt_install "${missing[@]}"
# Now that clang is there its version is known: its runtime follows.
if [ "${1:-all}" = all ]; then
  runtime=$(clang_runtime)
  if [ -n "$runtime" ] && ! installed "$runtime"; then apt_install "$runtime"; fi
fi
echo "install-deps: everything is installed"
