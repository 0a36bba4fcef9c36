#!/usr/bin/env bash
# host/ keeps its parts in rooms, and the rooms have an order as the layers do: system/ on the
# ground floor, then line/, then terminal/ (the console knows the caller's line, to tell the two
# apart), then operator/, and the top (main, options, program) over them all. A file may
# include from its own room and the rooms below it; this fails on an include that reaches up.
#
#   scripts/check-host-rooms.sh <src-directory>
#
# A room not in the table below fails too, so that a new room is given its floor.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1/host" ]; then
  echo "usage: scripts/check-host-rooms.sh <src-directory>" >&2
  exit 2
fi
src=$1

# The floor of each room, lowest first; "top" is host/ itself.
declare -A floor=([system]=0 [line]=1 [terminal]=2 [operator]=3 [top]=4)

# The room of a path under host/ (into $room): its first folder, or "top" for a file of host/.
room_of() {
  case $1 in
    */*) room=${1%%/*} ;;
    *) room=top ;;
  esac
}

failed=0
while IFS= read -r -d '' directory; do
  name=${directory##*/}
  if [ -z "${floor[$name]+set}" ] || [ "$name" = top ]; then
    echo "check-host-rooms: host/$name/ is a room with no floor: give it one in $0"
    failed=1
  fi
done < <(find "$src/host" -mindepth 1 -maxdepth 1 -type d -print0)

# Every include of a host/ header, as "file:included".
while IFS=: read -r file included; do
  relative=${file#"$src/host/"}
  room_of "$relative"
  from=$room
  room_of "$included"
  to=$room
  [ -n "${floor[$from]+set}" ] || continue   # reported above
  if [ -z "${floor[$to]+set}" ]; then
    echo "check-host-rooms: host/$relative includes host/$included, in a room with no floor"
    failed=1
  elif [ "${floor[$to]}" -gt "${floor[$from]}" ]; then
    echo "check-host-rooms: host/$relative ($from) includes host/$included ($to), a room above it"
    failed=1
  fi
done < <(grep -rH --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"host/' "$src/host" |
           sed -n 's|^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*"host/\([^"]*\)".*|\1:\2|p' | sort)

if [ "$failed" -ne 0 ]; then
  echo "check-host-rooms: a room of host/ may include only from itself and the rooms below it" \
       "(system, line, terminal, operator, then the top); what both need goes down a floor" >&2
  exit 1
fi
echo "check-host-rooms: system < line < terminal < operator < top: no include reaches up"
