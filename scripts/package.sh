#!/usr/bin/env bash
# Builds one Debian package per target into dist/ (veldmoor_VERSION_ARCH.deb): the plug-in in
# /usr/lib/vst/ (where Ardour and most Linux hosts look; one copy, or hosts list it twice), the
# LV2 bundle in /usr/lib/lv2/, the veldmoor tool in /usr/bin/, its man page and the user part of
# the README. Depends comes from dpkg-shlibdeps on the packaged binaries (the C library floor,
# libsndfile, libebur128).
#   scripts/package.sh [--build-prefix PREFIX] [TARGET...]
# PREFIX/TARGET is the build tree used (default build/TARGET, configured and built when needed;
# the test script passes its test trees).
set -euo pipefail
source "$(dirname "$0")/common.sh"
# A fresh machine has neither the compilers nor dpkg-shlibdeps: install what is missing first,
# as the build and test scripts do.
"$root/scripts/setup.sh"

prefix="$root/build/"
if [ "${1:-}" = --build-prefix ]; then prefix=$2; shift 2; fi
selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${targets[@]}")

version=$(sed -n 's/^project(veldmoor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

debian_arch() {
  case $1 in x86_64) echo amd64 ;; aarch64) echo arm64 ;; armhf) echo armhf ;; esac
}
gnu_type() {
  case $1 in x86_64) echo x86_64-linux-gnu ;; aarch64) echo aarch64-linux-gnu ;; armhf) echo arm-linux-gnueabihf ;; esac
}

# The package's files: SOURCE DESTINATION MODE, one line each. A folder (a plug-in bundle such
# as usr/lib/lv2/veldmoor.lv2) is copied whole, its files given MODE and its folders 755.
package_contents() {
  local build=$1 target=$2
  cat <<LIST
$build/plugin/veldmoor-$target.so usr/lib/vst/veldmoor.so 644
$build/lv2/veldmoor.lv2 usr/lib/lv2/veldmoor.lv2 644
$build/tools/veldmoor usr/bin/veldmoor 755
$root/packaging/veldmoor.1 usr/share/man/man1/veldmoor.1 644
$root/packaging/copyright usr/share/doc/veldmoor/copyright 644
LIST
}

# The maintainer of the control file and the changelog: the upstream contact the copyright file
# names (an address on a real domain name: lintian rejects one on a host such as localhost).
maintainer=$(sed -n 's/^Upstream-Contact: //p' "$root/packaging/copyright")
[ -n "$maintainer" ] || { echo "package: packaging/copyright names no Upstream-Contact" >&2; exit 1; }

# A native package's changelog: this version, dated by the last commit (or now, outside git).
changelog() {
  local when
  when=$(git -C "$root" log -1 --format=%aD 2>/dev/null || date -R)
  printf 'veldmoor (%s) unstable; urgency=medium\n\n  * Packaged from the source tree.\n\n -- %s  %s\n' \
    "$version" "$maintainer" "$when"
}

# The README up to its developers' part.
user_readme() { sed '/^## Build flags/,$d' "$root/README.md"; }

build_package() {
  local target=$1 arch build stage
  arch=$(debian_arch "$target")
  build="$prefix$target"
  if [ ! -f "$build/CMakeCache.txt" ]; then configure "$build" "$target"; fi
  cmake --build "$build" -j "$jobs" --target veldmoor_plugin veldmoor_lv2 veldmoor >/dev/null

  stage=$(mktemp -d)
  chmod 755 "$stage"
  trap 'rm -rf "$stage"' RETURN
  local source destination mode
  while read -r source destination mode; do
    mkdir -p "$stage/$(dirname "$destination")"
    cp -r "$source" "$stage/$destination"
    if [ -d "$stage/$destination" ]; then
      find "$stage/$destination" -type d -exec chmod 755 {} +
      find "$stage/$destination" -type f -exec chmod "$mode" {} +
    else
      chmod "$mode" "$stage/$destination"
    fi
  done < <(package_contents "$build" "$target")
  "$(gnu_type "$target")-strip" --strip-unneeded "$stage/usr/bin/veldmoor"
  gzip -9n "$stage/usr/share/man/man1/veldmoor.1"
  user_readme > "$stage/usr/share/doc/veldmoor/README.md"
  changelog | gzip -9n > "$stage/usr/share/doc/veldmoor/changelog.gz"
  chmod 644 "$stage/usr/share/doc/veldmoor/README.md" "$stage/usr/share/doc/veldmoor/changelog.gz"

  # dpkg-shlibdeps wants a source package's control file and the target's architecture.
  mkdir -p "$stage/debian" "$stage/DEBIAN"
  printf 'Source: veldmoor\n\nPackage: veldmoor\nArchitecture: any\n' > "$stage/debian/control"
  local depends binaries
  binaries=$(cd "$stage" && find usr/bin -type f; find usr/lib -type f -name '*.so')
  # shellcheck disable=SC2086 # one path a word
  depends=$(cd "$stage" && DEB_HOST_ARCH=$arch DEB_HOST_MULTIARCH=$(gnu_type "$target") \
    DEB_HOST_GNU_TYPE=$(gnu_type "$target") dpkg-shlibdeps -O --warnings=0 \
    $binaries 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  rm -r "$stage/debian"
  [ -n "$depends" ] || { echo "package: no dependencies found for $target" >&2; return 1; }

  (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
  chmod 644 "$stage/DEBIAN/md5sums"
  cat > "$stage/DEBIAN/control" <<CONTROL
Package: veldmoor
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Description: generative music instrument (VST 2.4 and LV2 plug-in) with a command-line tool
 From a 32-bit seed and one of eleven genres Veldmoor composes a looping song,
 names it, levels it and plays it with its own voices and effects. The plug-in
 is installed where Linux hosts such as Ardour look for VST 2.4 plug-ins, and
 as an LV2 bundle with MIDI out of two instruments: Veldmoor with the stereo
 mix and Veldmoor Multi with one output per part as well.
 .
 The veldmoor tool renders songs to WAV or FLAC (stems, loops, loudness
 targets), exports them as MIDI and as program files a host opens, and prints
 their song codes.
CONTROL
  local out="$root/dist/veldmoor_${version}_${arch}.deb"
  mkdir -p "$root/dist"
  dpkg-deb --build --root-owner-group -Zxz "$stage" "$out" >/dev/null
  echo "package: $out ($(stat -c %s "$out") bytes; Depends: $depends)"
}

for target in "${selected[@]}"; do
  build_package "$target"
done
