#!/usr/bin/env bash
# neon_rename.sh NM OBJCOPY OBJDUMP OUTDIR OBJECT...: copies the NEON build's objects into OUTDIR with
# every symbol they define renamed (prefix "veldmoor_neon."), except the entry points, which are
# named veldmoor_neon_* in the sources. References between these objects follow the renaming;
# references to the rest of the library keep their names. So the baseline and the NEON build
# never share an inline function or a template instantiation, whichever copy the linker keeps.
# The NEON build must hold no state of its own: writable data in it fails the build.
set -euo pipefail
nm=$1 objcopy=$2 objdump=$3 out=$4
shift 4
mkdir -p "$out"
# Objects (local, global or weak) in writable sections.
writable=$("$objdump" -t "$@" | grep -E '[[:space:]]O[[:space:]]+\.(data|bss|tdata|tbss)' || true)
if [ -n "$writable" ]; then
  echo "neon_rename.sh: the NEON build of the lane kernels holds writable data: $writable" >&2
  exit 1
fi
"$nm" --defined-only -g "$@" | awk 'NF == 3 && $3 !~ /^veldmoor_neon_/ { print $3, "veldmoor_neon." $3 }' |
  sort -u >"$out/renames.txt"
for object in "$@"; do
  name=$(basename "$object")
  "$objcopy" --redefine-syms="$out/renames.txt" "$object" "$out/${name%.cpp.o}.o"
done
