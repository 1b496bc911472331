#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (run as root, or with sudo
# available). Idempotent: when every package is present it only checks and returns.
set -euo pipefail

# The veldmoor tool links libsndfile on every target: the cross builds need the arm64 and armhf
# libraries, so those architectures are added to dpkg first.
foreign_architectures=(arm64 armhf)

packages=(
  cmake ninja-build g++ make
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu
  g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf
  qemu-user
  googletest libbenchmark-dev
  libsndfile1-dev libsndfile1-dev:arm64 libsndfile1-dev:armhf
  libebur128-dev libebur128-dev:arm64 libebur128-dev:armhf
  dpkg-dev
  # The package check runs lintian on each package.
  lintian
  locales
  # The fuzzing tree and the sanitizer builds: clang with its libFuzzer and sanitizer runtimes
  # (libclang-rt-14-dev is only a recommendation of clang-14, and recommends are not installed).
  # clang-14 also builds armhf's NEON lane kernels (cmake/neon_lanes.cmake).
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  # The layout check: the tree is as clang-format 14 leaves it (other versions lay out differently).
  clang-format-14
  # The LV2 instrument: the LV2 headers for the shell, lilv for its test host on every target,
  # lv2info to read the bundle as hosts do, sord_validate (sordi) to check its data.
  lv2-dev liblilv-dev liblilv-dev:arm64 liblilv-dev:armhf lilv-utils sordi
  # The README's commands, run by its check: the LV2 instrument under jalv on a JACK server.
  jackd2 jalv
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

added_architecture=0
known=$(dpkg --print-foreign-architectures)
for arch in "${foreign_architectures[@]}"; do
  if ! grep -qx "$arch" <<<"$known"; then
    echo "setup: adding the $arch architecture" >&2
    $sudo dpkg --add-architecture "$arch"
    added_architecture=1
  fi
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The validation suite runs hosts under a German locale (decimal comma): generate de_DE.UTF-8.
ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    echo "setup: generating the de_DE.UTF-8 locale" >&2
    $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8$/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
  fi
}

if [ ${#missing[@]} -eq 0 ] && [ $added_architecture -eq 0 ]; then
  ensure_locale
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
ensure_locale
