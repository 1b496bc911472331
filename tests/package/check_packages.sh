#!/usr/bin/env bash
# Checks the Debian packages scripts/package.sh made in dist/: each one's metadata and contents
# (dpkg-deb), lintian's errors, the machine of its binaries, its C library floor against what
# they need; then unpacks each into a scratch root and runs the installed tool from outside the
# checkout (the native one renders, stems, loops and normalises; the others, under qemu, report
# versions).
#   tests/package/check_packages.sh [TARGET...]
set -uo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${targets[@]}")
version=$(sed -n 's/^project(veldmoor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
passed=0
failed=0
# The scratch folder holds the unpacked roots and each check's output; it goes when the script ends.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() {  # check WHAT COMMAND...: one result line
  local what=$1; shift
  if "$@" >"$scratch/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    sed 's/^/    /' "$scratch/check.log" | head -20
  fi
}

debian_arch() { case $1 in x86_64) echo amd64 ;; aarch64) echo arm64 ;; armhf) echo armhf ;; esac; }
elf_machine() { case $1 in x86_64) echo "Advanced Micro Devices X86-64" ;; aarch64) echo AArch64 ;; armhf) echo ARM ;; esac; }
readelf_for() { case $1 in x86_64) echo readelf ;; aarch64) echo aarch64-linux-gnu-readelf ;; armhf) echo arm-linux-gnueabihf-readelf ;; esac; }

expected_files="./usr/bin/veldmoor
./usr/lib/lv2/veldmoor.lv2/manifest.ttl
./usr/lib/lv2/veldmoor.lv2/presets.ttl
./usr/lib/lv2/veldmoor.lv2/veldmoor-multi.ttl
./usr/lib/lv2/veldmoor.lv2/veldmoor.so
./usr/lib/lv2/veldmoor.lv2/veldmoor.ttl
./usr/lib/vst/veldmoor.so
./usr/share/doc/veldmoor/README.md
./usr/share/doc/veldmoor/changelog.gz
./usr/share/doc/veldmoor/copyright
./usr/share/man/man1/veldmoor.1.gz"

field_is() { [ "$(dpkg-deb -f "$1" "$2")" = "$3" ] || { echo "$2: '$(dpkg-deb -f "$1" "$2")', expected '$3'"; return 1; }; }
depends_names() {
  local depends; depends=$(dpkg-deb -f "$1" Depends)
  for name in libc6 libsndfile1 libebur128-1; do
    grep -qE "(^|, )$name( \(>= [0-9.]+\))?(,|$)" <<<"$depends" || { echo "Depends lacks $name: $depends"; return 1; }
  done
}
files_are() { diff <(dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort) <(sort <<<"$expected_files"); }
one_plugin() { [ "$(dpkg-deb -c "$1" | grep -c 'usr/lib/vst/.*\.so$')" = 1 ]; }
modes_are() {
  dpkg-deb -c "$1" | awk '$6 == "./usr/bin/veldmoor" && $1 != "-rwxr-xr-x" {print "tool mode " $1; bad=1}
    $6 == "./usr/lib/vst/veldmoor.so" && $1 != "-rw-r--r--" {print "plug-in mode " $1; bad=1}
    $6 ~ /^\.\/usr\/lib\/lv2\/.*[^\/]$/ && $1 != "-rw-r--r--" {print "LV2 bundle mode " $1 " of " $6; bad=1}
    $2 != "root/root" {print "owner " $2 " of " $6; bad=1} END {exit bad}'
}
# lintian's error tags (warnings and notes are reported, not failed on).
lintian_finds_no_error() { lintian --fail-on error "$1"; }
machine_is() { "$2" -h "$1" | grep -q "Machine: *$3" || { "$2" -h "$1" | grep Machine; return 1; }; }
# The libc floor in Depends is at least the newest GLIBC_ version the binaries need.
libc_floor_covers() {
  local deb=$1 unpacked=$2 tool_readelf=$3 floor needed
  floor=$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')
  needed=$("$tool_readelf" -V -W "$unpacked/usr/bin/veldmoor" "$unpacked/usr/lib/vst/veldmoor.so" \
    "$unpacked/usr/lib/lv2/veldmoor.lv2/veldmoor.so" |
    grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -1)
  dpkg --compare-versions "$floor" ge "$needed" || { echo "libc6 >= $floor but the binaries need $needed"; return 1; }
}
readme_is_user_part() {
  grep -q '^## Installing' "$1" && ! grep -q '^## Build flags' "$1" && ! grep -q '^## Layout' "$1"
}
man_page_reads() { gzip -t "$1" && zcat "$1" | grep -q '^\.TH VELDMOOR 1'; }

# The installed tool, run from a scratch folder with a bare environment.
run_installed() {  # run_installed ROOT TARGET ARGS...
  local installed=$1 target=$2; shift 2
  emulator_for "$target"
  (cd "$scratch/work" && env -i HOME="$scratch/home" PATH=/usr/bin:/bin \
    "${emulator[@]}" "$installed/usr/bin/veldmoor" "$@")
}
version_finds_installed_plugin() {
  local out; out=$(run_installed "$1" "$2" --version) || { echo "$out"; return 1; }
  grep -qx "veldmoor $version ($2)" <<<"$out" &&
    grep -qx "plug-in $1/usr/lib/vst/veldmoor.so: Veldmoor version 1.0.0 (1000)" <<<"$out" || { echo "$out"; return 1; }
}
renders_stems_loops_and_normalises() {
  local installed=$1 target=$2 out
  out=$(run_installed "$installed" "$target" render --genre Trap --seed 1 --loop --loudness -14 \
    --stems stems song.wav) || { echo "$out"; return 1; }
  grep -q '^wrote song.wav: .* -14\.0 LUFS, true peak .* dBTP, loop in smpl, tempo in acid$' <<<"$out" || { echo "$out"; return 1; }
  [ -s "$scratch/work/song.wav" ] && [ -s "$scratch/work/stems/song-mix.wav" ] && [ -s "$scratch/work/stems/song-drums.wav" ] ||
    { ls -l "$scratch/work" "$scratch/work/stems"; return 1; }
  run_installed "$installed" "$target" midi --code 800000XRF --bars 4 song.mid >/dev/null &&
    run_installed "$installed" "$target" preset --code 67HX93NGM song.fxp >/dev/null &&
    [ -s "$scratch/work/song.mid" ] && [ -s "$scratch/work/song.fxp" ]
}

for target in "${selected[@]}"; do
  arch=$(debian_arch "$target")
  deb="$root/dist/veldmoor_${version}_${arch}.deb"
  echo "== package: $deb"
  if [ ! -f "$deb" ]; then
    echo "FAILED: $deb is missing"; failed=$((failed + 1)); continue
  fi
  check "$arch: Package" field_is "$deb" Package veldmoor
  check "$arch: Version" field_is "$deb" Version "$version"
  check "$arch: Architecture" field_is "$deb" Architecture "$arch"
  check "$arch: Depends names libc6, libsndfile1 and libebur128-1" depends_names "$deb"
  check "$arch: the files" files_are "$deb"
  check "$arch: one plug-in" one_plugin "$deb"
  check "$arch: modes and owners" modes_are "$deb"
  check "$arch: lintian finds no error" lintian_finds_no_error "$deb"

  installed="$scratch/root-$arch"
  rm -rf "$installed" "$scratch/work" "$scratch/home"
  mkdir -p "$installed" "$scratch/work" "$scratch/home"
  dpkg -x "$deb" "$installed"
  check "$arch: the plug-in is built for $target" machine_is "$installed/usr/lib/vst/veldmoor.so" "$(readelf_for "$target")" "$(elf_machine "$target")"
  check "$arch: the tool is built for $target" machine_is "$installed/usr/bin/veldmoor" "$(readelf_for "$target")" "$(elf_machine "$target")"
  check "$arch: the libc6 floor covers the binaries" libc_floor_covers "$deb" "$installed" "$(readelf_for "$target")"
  check "$arch: README is the user part" readme_is_user_part "$installed/usr/share/doc/veldmoor/README.md"
  check "$arch: man page" man_page_reads "$installed/usr/share/man/man1/veldmoor.1.gz"
  check "$arch: the installed tool finds the installed plug-in" version_finds_installed_plugin "$installed" "$target"
  if [ "$target" = x86_64 ]; then
    check "$arch: the installed tool renders, stems, loops and normalises" renders_stems_loops_and_normalises "$installed" "$target"
  fi
done

echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
