#!/usr/bin/env bash
# The layers are held at the link as well as at the include: no layer library may refer to a
# name that a layer above it defines. A hand-written declaration of a higher layer's function
# compiles without its header, so this looks at what each static library leaves undefined
# (nm -u) and at what the libraries above it define.
#
#   scripts/check-layer-links.sh <exceptions-file> <layer>=<library.a>...
#
# The layers are given lowest first (pc, drivers, door, chat, check, host). A symbol that a
# library leaves undefined counts against it when a higher library defines it and neither the
# library itself nor a lower one does (inline functions and templates are defined weakly in
# every library that uses them). The exceptions file lists the references that are allowed, one
# a line as "<layer> <demangled name>", each with a comment saying why; # starts a comment.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: scripts/check-layer-links.sh <exceptions-file> <layer>=<library.a>..." >&2
  exit 2
fi
exceptions_file=$1
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

layers=()
for pair in "$@"; do
  layer=${pair%%=*}
  library=${pair#*=}
  [ -f "$library" ] || { echo "check-layer-links: no library $library for $layer" >&2; exit 2; }
  layers+=("$layer")
  nm -u "$library" | awk '{print $NF}' | sort -u >"$work/$layer.undefined"
  nm --defined-only "$library" | awk 'NF == 3 {print $3}' | sort -u >"$work/$layer.defined"
done

# The allowed references, demangled as the findings are.
sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^[[:space:]]*$/d' "$exceptions_file" | sort -u >"$work/allowed"

failed=0
count=${#layers[@]}
for ((i = 0; i < count; i++)); do
  layer=${layers[i]}
  : >"$work/lower"
  for ((j = 0; j <= i; j++)); do cat "$work/${layers[j]}.defined" >>"$work/lower"; done
  sort -u -o "$work/lower" "$work/lower"
  for ((j = i + 1; j < count; j++)); do
    higher=${layers[j]}
    comm -12 "$work/$layer.undefined" "$work/$higher.defined" | comm -23 - "$work/lower" | c++filt |
      sed "s/^/$layer /" | sort -u | comm -23 - "$work/allowed" >"$work/found"
    while IFS= read -r finding; do
      echo "check-layer-links: ${layer} refers to ${finding#"$layer "}, which ${higher} (a layer above it) defines"
      failed=1
    done <"$work/found"
  done
done

if [ "$failed" -ne 0 ]; then
  echo "check-layer-links: a layer may call only downwards; an upward call goes through a hook the" \
       "higher layer installs, or, if it must stay, into $exceptions_file with the reason" >&2
  exit 1
fi
echo "check-layer-links: ${layers[*]}: no layer refers to a name above it (beyond the listed exceptions)"
