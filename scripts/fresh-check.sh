#!/usr/bin/env bash
# The README's two Quick-start commands on a freshly bootstrapped Debian, as a stranger would
# run them: a minimal ("minbase") Debian made with mmdebstrap, this tree's tracked files copied
# into /root/velora, nothing else. It runs `./velora-build demo` in a terminal (an 80 x 25 tmux
# pane) and talks to the door as its caller (two lines, then bye), then the install flow of
# someone who is not root (a user builds the program in a checkout of their own, root installs
# and uninstalls it, and the checkout stays all the user's), then `./velora-build test` with
# nothing in the environment but PATH, and reports each step with its time, the packages it
# installed and the disk they took.
#
#   scripts/fresh-check.sh [--keep] [--demo-only] [--variant V] [--out DIR] RELEASE...
#
# RELEASE: bookworm (Debian 12), trixie (Debian 13). --variant: mmdebstrap's, minbase unless
# told (standard is a "standard system utilities" install). --demo-only leaves out the install flow and the tests.
#
# Not part of `make test`: it takes minutes (about ten for one release on a 15-core machine,
# longer on fewer cores) and needs the Debian archive. It needs root on a Debian machine,
# mmdebstrap, tmux, git and unshare (missing ones are installed with apt-get), and about
# 2.5 GiB of disk for each release. The Debian tree gets /proc and the machine's /dev, mounted
# in a mount namespace of the script's own; the demo's terminal is a tmux pane on this machine.
# Releases run one after the other; run the script once per release to check them side by
# side. Everything goes in DIR/RELEASE (default DIR: /var/tmp/velora-fresh-check): the logs
# (bootstrap.log, demo.log, demo-screen.txt, test.log, report.txt) and the Debian tree, which is
# removed at the end unless --keep is given.
set -euo pipefail

usage() { echo "usage: scripts/fresh-check.sh [--keep] [--demo-only] [--variant V] [--out DIR] RELEASE..." >&2; exit 2; }

arguments=("$@")
out=/var/tmp/velora-fresh-check
keep=""
demo_only=""
variant=minbase
releases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --demo-only) demo_only=1 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift ;;
    --variant) [ $# -ge 2 ] || usage; variant=$2; shift ;;
    -*) usage ;;
    *) releases+=("$1") ;;
  esac
  shift
done
[ ${#releases[@]} -gt 0 ] || usage
out=$(realpath -m "$out")

top=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check: needs root (mmdebstrap --mode=root, chroot and mounts)" >&2
  exit 1
fi

# The mounts the Debian tree needs (/proc, /dev) are made in a mount namespace of this
# script's own, so they vanish with it, however it ends.
if [ -z "${FRESH_CHECK_UNSHARED:-}" ]; then
  tools=()
  for tool in mmdebstrap:mmdebstrap tmux:tmux git:git unshare:util-linux; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || tools+=("${tool#*:}")
  done
  if [ ${#tools[@]} -gt 0 ]; then
    echo "fresh-check: installing ${tools[*]}"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${tools[@]}" >/dev/null
  fi
  FRESH_CHECK_UNSHARED=1 exec unshare --mount --propagation private "$0" "${arguments[@]}"
fi

# The demo's terminal server ends with the script, and with it the last process in the tree.
trap '[ -z "${dir:-}" ] || tmux_ kill-server 2>/dev/null || true' EXIT

clock() { date +%s; }
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# Installed packages and their installed size in MiB, as dpkg counts them.
package_figures() {
  chroot "$root" dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' |
    awk '$1 == "ii" { n++; kib += $2 } END { printf "%d %d\n", n, kib / 1024 }'
}
# The disk the Debian tree takes apart from /root and /home (where the source trees and their
# builds are),
# and the downloaded packages apt keeps.
system_mib() { du -sxm --exclude="$root/root" --exclude="$root/home" "$root" | cut -f1; }
cache_mib() { du -sxm "$root/var/cache/apt/archives" | cut -f1; }
tree_mib() { du -sxm "$root/root/velora" | cut -f1; }

step_report() {   # name, result, seconds, detail
  printf 'fresh-check %-9s %-10s %-5s %8s  %s\n' "$release" "$1" "$2" "$(minutes "$3")" "$4" | tee -a "$report"
}

# Packages and disk a step added, from the figures before it.
growth() {   # packages-before installed-mib-before disk-mib-before cache-mib-before
  local now installed mib cache
  read -r now installed < <(package_figures)
  mib=$(system_mib)
  cache=$(cache_mib)
  echo "+$((now - $1)) packages ($now in all), +$((installed - $2)) MiB installed," \
       "+$((mib - $3)) MiB on disk with the package lists and the $((cache - $4)) MiB of packages apt keeps"
}

# What a fresh root login has; the demo's terminal type is the pane's.
login_env=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
           USER=root LOGNAME=root SHELL=/bin/bash)

tmux_() { tmux -S "$dir/tmux.sock" -f /dev/null "$@"; }
pane() { tmux_ capture-pane -p -t demo 2>/dev/null || true; }

# Waits until the command succeeds, looking once a second; false at the limit (seconds).
wait_for() {
  local limit=$1 until
  shift
  until=$(($(clock) + limit))
  until "$@"; do
    [ "$(clock)" -lt "$until" ] || return 1
    sleep 1
  done
}

demo_log() { echo "$root/root/velora/build-demo/demo/velora.log"; }
demo_ended() { [ -s "$root/root/demo.rc" ]; }
# The screen shows the text typed, with spaces and line breaks left out of both: as a person
# types, a wrong lower-case letter may be left standing inside it.
shows_typed() {
  pane | tr -d ' \n' | awk -v text="$(printf '%s' "$1" | tr -d ' ')" '
    { shown = shown $0 }
    END {
      for (start = 1; start <= length(shown); start++) {
        at = start; matched = 0
        while (matched < length(text) && at <= length(shown)) {
          c = substr(shown, at, 1)
          if (c == substr(text, matched + 1, 1)) { at++; matched++ }
          else if (matched > 0 && c ~ /[a-z]/) at++
          else break
        }
        if (matched == length(text)) exit 0
      }
      exit 1
    }'
}
# The persona has typed the line that follows the one matching the pattern: the log holds the
# line as the persona means it, the screen shows it once typed.
typed_after() {
  local log line
  log=$(demo_log)
  [ -f "$log" ] || return 1
  line=$(tr -d '\r' <"$log" | grep -A1 "$1" | sed -n 2p)
  [ -n "$line" ] && shows_typed "$line"
}
# The greeting: "Hi, This is ..." and the line after it. (A caller who types sooner types over
# the persona.)
greeted() { typed_after '^Hi, This is '; }
# The answer to the caller's line (the log has it in lower case).
answered() { typed_after "^$1\$"; }

# The processes whose root is the Debian tree: pid and command line, one a line.
left_running() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
    echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
  done
}
no_left_running() { [ -z "$(left_running)" ]; }

type_line() { tmux_ send-keys -t demo -l "$1" && tmux_ send-keys -t demo Enter Enter; }

# The install flow in the Debian tree: the user "sysop" builds in /home/sysop/velora (a copy
# of the tracked files), root installs into /usr/local, the installed door runs, root
# uninstalls, and nothing in the user's checkout is another's. Its commands go to the log.
install_flow() {
  # Called as a condition, where set -e does not hold: each step says it failed itself.
  local tree=/home/sysop/velora foreign said
  local as_root=("${login_env[@]}" chroot "$root" /bin/sh -exc)
  chroot "$root" useradd --create-home --shell /bin/bash sysop || return 1
  mkdir -p "$root$tree" && cp -R "$root/root/velora-tracked/." "$root$tree/" || return 1
  chroot "$root" chown -R sysop: "$tree" || return 1
  "${as_root[@]}" "cd $tree && runuser -u sysop -- ./velora-build program" </dev/null || return 1
  "${as_root[@]}" "cd $tree && ./velora-build install && /usr/local/bin/velora --version" </dev/null || return 1
  foreign=$(chroot "$root" find "$tree" ! -user sysop) || return 1
  if [ -n "$foreign" ]; then echo "not the user's: $foreign"; return 1; fi
  "${as_root[@]}" "cd $tree && runuser -u sysop -- make clean" </dev/null || return 1
  said=$("${as_root[@]}" "cd $tree && ./velora-build uninstall" </dev/null 2>&1) || { echo "$said"; return 1; }
  echo "$said"
  if grep -qE 'Error|install-deps' <<<"$said"; then echo "uninstall said more than it did"; return 1; fi
  if [ -e "$root/usr/local/bin/velora" ]; then echo "uninstall left /usr/local/bin/velora"; return 1; fi
}

check_release() {
  release=$1
  dir=$out/$release
  root=$dir/root
  report=$dir/report.txt
  # --one-file-system: never into a /dev or /proc still mounted from an earlier run.
  rm -rf --one-file-system "$dir"
  mkdir -p "$dir"
  : >"$report"
  local start passed=1 packages installed mib cache detail

  # 1. A minimal Debian. mmdebstrap leaves no package lists behind, as on a new install whose
  # lists were never fetched.
  start=$(clock)
  if mmdebstrap --variant="$variant" --mode=root "$release" "$root" >"$dir/bootstrap.log" 2>&1; then
    read -r packages mib < <(package_figures)
    step_report bootstrap pass $(($(clock) - start)) "$variant: $packages packages, $mib MiB installed, $(system_mib) MiB on disk"
  else
    step_report bootstrap FAIL $(($(clock) - start)) "see $dir/bootstrap.log"
    return 1
  fi

  # 2. The tracked files as they stand (uncommitted changes to them included), no .git.
  start=$(clock)
  mkdir -p "$root/root/velora"
  local snapshot
  snapshot=$(git -C "$top" -c user.name=fresh-check -c user.email=fresh-check@localhost stash create)
  git -C "$top" archive "${snapshot:-HEAD}" | tar -x -C "$root/root/velora"
  # A pristine copy for the install flow's user, before the demo builds in the tree.
  cp -R "$root/root/velora" "$root/root/velora-tracked"
  step_report copy pass $(($(clock) - start)) "$(find "$root/root/velora" -type f | wc -l) files, tracked only$([ -n "$snapshot" ] && echo ", with uncommitted changes")"

  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"

  # 3. ./velora-build demo in an 80 x 25 terminal; the caller types two lines, then bye.
  read -r packages installed < <(package_figures)
  mib=$(system_mib)
  cache=$(cache_mib)
  start=$(clock)
  local command
  command="cd /root/velora && ./velora-build demo; echo \$? >/root/demo.rc"
  tmux_ new-session -d -s demo -x 80 -y 25 \
    "${login_env[*]} TERM=\"\$TERM\" chroot $root /bin/bash -c '$command'; sleep 600"
  tmux_ pipe-pane -t demo -o "cat >>$dir/demo.log"
  local greeted_after="" said=""
  if wait_for 3600 greeted; then
    greeted_after=$(($(clock) - start))
    for line in "I like trains" "You remind me of my mother"; do
      type_line "$line"
      if wait_for 120 answered "$(echo "$line" | tr '[:upper:]' '[:lower:]')"; then said="$said+"; else break; fi
    done
    type_line bye
  fi
  wait_for 120 demo_ended || true
  pane >"$dir/demo-screen.txt"
  tmux_ kill-server 2>/dev/null || true
  detail="$(growth "$packages" "$installed" "$mib" "$cache")"
  if [ -n "$greeted_after" ] && [ "$said" = "++" ] && demo_ended && [ "$(cat "$root/root/demo.rc")" = 0 ] &&
     grep -q 'Returning to ' "$dir/demo-screen.txt"; then
    step_report demo pass $(($(clock) - start)) "greeted after $(minutes "$greeted_after"), two lines answered, bye; $detail"
  else
    passed=""
    step_report demo FAIL $(($(clock) - start)) "greeting: ${greeted_after:-none}, lines answered: ${#said}, exit: $(cat "$root/root/demo.rc" 2>/dev/null || echo none); screen in $dir/demo-screen.txt"
  fi

  # 4. The install flow of someone who is not root: a user builds the program in a checkout of
  # their own (the demo installed the packages), root installs it and uninstalls it, and the
  # checkout holds nothing the user does not own.
  read -r packages installed < <(package_figures)
  mib=$(system_mib)
  cache=$(cache_mib)
  start=$(clock)
  if [ -n "$demo_only" ]; then
    :
  elif install_flow >"$dir/install.log" 2>&1; then
    step_report install pass $(($(clock) - start)) "built as a user, installed and uninstalled as root, tree all the user's; $(growth "$packages" "$installed" "$mib" "$cache")"
  else
    passed=""
    step_report install FAIL $(($(clock) - start)) "see $dir/install.log: $(tail -n 2 "$dir/install.log" | tr '\n' ' ')"
  fi

  # 5. ./velora-build test, as CI runs it: no terminal, no input, nothing in the environment
  # but PATH (no HOME, no TERM, no locale).
  read -r packages installed < <(package_figures)
  mib=$(system_mib)
  cache=$(cache_mib)
  start=$(clock)
  if [ -n "$demo_only" ]; then
    :
  elif env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
       chroot "$root" /bin/sh -c 'cd /root/velora && ./velora-build test' </dev/null >"$dir/test.log" 2>&1; then
    step_report test pass $(($(clock) - start)) "$(grep -E 'tests passed' "$dir/test.log" | tr '\n' ' '); $(growth "$packages" "$installed" "$mib" "$cache")"
  else
    passed=""
    step_report test FAIL $(($(clock) - start)) "see $dir/test.log: $(grep -E 'tests passed|Error|error:' "$dir/test.log" | tail -n 3 | tr '\n' ' '); $(growth "$packages" "$installed" "$mib" "$cache")"
  fi
  echo "fresh-check $release  source tree and its builds: $(tree_mib) MiB" | tee -a "$report"

  # 6. Nothing the two commands started is still running in the Debian tree.
  local left
  left=$(left_running)
  if [ -n "$left" ]; then
    passed=""
    step_report leftovers FAIL 0 "still running: $(echo "$left" | tr '\n' ';')"
    echo "$left" | while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done
    wait_for 10 no_left_running || true
  else
    step_report leftovers pass 0 "no process left running"
  fi
  umount -R "$root/dev" "$root/proc"
  if [ -z "$keep" ]; then rm -rf --one-file-system "$root"; fi
  step_report overall "$([ -n "$passed" ] && echo PASS || echo FAIL)" 0 "logs in $dir"
  [ -n "$passed" ]
}

check_all() {
  local status=0 release
  for release in "$@"; do check_release "$release" || status=1; done
  return $status
}

# One line, read whole before it runs: this file may be edited while a check runs.
check_all "${releases[@]}"; exit $?
