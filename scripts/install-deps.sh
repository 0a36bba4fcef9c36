#!/usr/bin/env bash
# Installs what Velora needs on Debian (12 and 13 alike), from nothing but a minimal install.
# As root it installs the missing packages with apt-get (fetching the package lists first when
# they are missing or stale); as anyone else it names them, says how to install them as root,
# and stops with exit code 1.
#
#   scripts/install-deps.sh build   what building the door needs (make demo, make program,
#                                   make install)
#   scripts/install-deps.sh make    make alone (make install copying a finished build)
#   scripts/install-deps.sh deb     what building the Debian package needs (make deb): the
#                                   package's build runs no tests
#   scripts/install-deps.sh         everything: building, the tests, the fuzz targets, the
#                                   benchmarks and the Debian package with its checks
#                                   (make test)
set -euo pipefail
shopt -s inherit_errexit

build_packages=(g++ cmake ninja-build make)
# build-essential: dpkg-buildpackage checks for it by name (dpkg-dev only recommends it).
deb_packages=(build-essential debhelper dpkg-dev)
test_packages=(clang libgtest-dev libgmock-dev libbenchmark-dev tmux inetutils-telnet
               procps man-db fakeroot lintian)

# The fuzz targets need clang's runtime libraries, packaged per clang version. The version is
# the installed clang's, else the one the clang package brings, else this release's own.
declare -A clang_of_release=([12]=14 [13]=19)

# Package lists older than this are fetched again before anything is installed.
stale_minutes=$((24 * 60))

case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  make) packages=(make) ;;
  deb) packages=("${build_packages[@]}" "${deb_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${deb_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [build|make|deb]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
known() { [ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -v '(none)')" ]; }

lists_present() { compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; }
# The archive's signed index (InRelease or Release) carries the time the archive last changed,
# and apt keeps it as the file's time: none newer than a day means the lists are stale.
lists_fresh() {
  lists_present && [ -n "$(find /var/lib/apt/lists -maxdepth 1 -name '*Release' -mmin -"$stale_minutes" -print -quit)" ]
}

release_version() { (. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}") | cut -d. -f1; }

clang_version() {
  local version=""
  if command -v clang >/dev/null 2>&1; then
    version=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1) || version=""
  fi
  if [ -z "$version" ]; then
    # Nothing without package lists.
    version=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1) ||
      version=""
  fi
  local release
  release=$(release_version) || release=""
  if [ -z "$version" ] && [ -n "$release" ]; then version=${clang_of_release[$release]:-}; fi
  echo "$version"
}

# libclang-rt-N-dev; nothing only where the package lists are there and name no such package
# (older releases kept the runtime in libclang-common-N-dev, which clang brings itself). A
# version that cannot be told is an error once the lists are there (strict=1); before, clang
# itself is missing then, and the runtime is named after clang is installed.
strict=""
clang_runtime() {
  local version
  version=$(clang_version)
  if [ -z "$version" ]; then
    [ -z "$strict" ] && return 0
    echo "install-deps: cannot tell which clang runtime (libclang-rt-N-dev) this release needs" >&2
    exit 1
  fi
  if lists_present && ! known "libclang-rt-$version-dev"; then return 0; fi
  echo "libclang-rt-$version-dev"
}

missing_packages() {
  local p
  for p in "${packages[@]}"; do installed "$p" || echo "$p"; done
  if [ "${1:-all}" = all ]; then
    local runtime
    runtime=$(clang_runtime)
    if [ -n "$runtime" ] && ! installed "$runtime"; then echo "$runtime"; fi
  fi
}

# Command substitution, not a pipe: a name that cannot be told stops the script here.
list=$(missing_packages "${1:-all}")
IFS=$'\n' read -rd '' -a missing <<<"$list" || true

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  command="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  echo "install-deps: missing packages: ${missing[*]}"
  echo "install-deps: install them as root, for example with: su -c '$command'"
  if [ -z "$(clang_version)" ] && [ "${1:-all}" = all ]; then
    echo "install-deps: and clang's runtime, libclang-rt-N-dev for the N of the clang that comes"
  fi
  if command -v sudo >/dev/null 2>&1; then
    echo "install-deps: or, where sudo lets you: sudo sh -c '$command'"
  fi
  echo "install-deps: then run the same command again"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
fetch_lists() { echo "install-deps: fetching the package lists"; apt-get update -q; }
if ! lists_fresh; then fetch_lists; fetched=1; fi
# Names resolved without package lists (the clang runtime) are resolved again with them.
strict=1
list=$(missing_packages "${1:-all}")
IFS=$'\n' read -rd '' -a missing <<<"$list" || true
for p in "${missing[@]}"; do
  if ! known "$p" && [ -z "${fetched:-}" ]; then fetch_lists; fetched=1; break; fi
done
echo "install-deps: installing ${#missing[@]} packages and what they need: ${missing[*]}"
# Lists that name packages the archive no longer has fail the download: fetched anew, once.
if ! apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  [ -z "${fetched:-}" ] || exit 1
  fetch_lists
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# With clang now installed its version is certain: its runtime follows if it differs.
if [ "${1:-all}" = all ]; then
  list=$(missing_packages all)
  IFS=$'\n' read -rd '' -a missing <<<"$list" || true
  if [ ${#missing[@]} -gt 0 ]; then apt-get install -y -q --no-install-recommends "${missing[@]}"; fi
fi
echo "install-deps: everything is installed"
