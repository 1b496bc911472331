#!/usr/bin/env bash
# Runs the shell commands of README.md, block by block (each ```sh block one bash script, with
# `set -e`), the way a reader would: in a scratch folder (dist/ and scripts/ linked in) with a
# scratch HOME for each block and the installed package's tool first on the PATH. Expects the
# packages in dist/ (scripts/test.sh runs it right after scripts/package.sh).
#
# What is run as written and what is checked another way, by the command's first words:
#   scripts/build.sh, scripts/test.sh  not run: they are the CI that runs this check
#   scripts/validate.sh                not run (twenty minutes); checked to be executable
#   scripts/package.sh                 not run again: test.sh has just run it; the packages its
#                                      comment names are checked to be in dist/
#   sudo apt install ./dist/X.deb      apt-get install --simulate of the same file (it must
#                                      resolve here), then the package unpacked (dpkg-deb -x)
#                                      into a scratch root, whose usr/bin comes first on PATH
#   sudo apt remove veldmoor           the package's name is checked to be veldmoor
#   sudo COMMAND                       run without sudo, every /usr/, /etc/ and /opt/ path in it
#                                      moved into the scratch root
#   jackd -d alsa -d hw:0 ...          run with -d dummy instead of the sound card, on a server
#                                      of its own; the block then finds the unpacked package's
#                                      LV2 bundle as an installed one; after the block the audio
#                                      connections and the notes on events_out are checked and
#                                      every process the block started is ended
#   anything else                      run as written
#   tests/readme/check_readme.sh [README]
set -uo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

readme=${1:-$root/README.md}
version=$(sed -n 's/^project(veldmoor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
scratch=$(mktemp -d)
work="$scratch/work"
fakeroot="$scratch/root"
mkdir -p "$work" "$fakeroot"
ln -s "$root/dist" "$work/dist"
ln -s "$root/scripts" "$work/scripts"
block_group=""
current_pids=""
# end_block GROUP PIDS: ends the block's process group and the background processes it noted.
end_block() {
  local group=$1 list=$2 pid
  local noted=()
  [ -f "$list" ] && mapfile -t noted < "$list"
  kill -TERM -- "-$group" "${noted[@]}" 2>/dev/null
  for pid in "${noted[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
  done
  kill -KILL -- "-$group" "${noted[@]}" 2>/dev/null
}
cleanup() {
  if [ -n "$block_group" ]; then end_block "$block_group" "$current_pids"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
}

# The ```sh blocks, one file each: $scratch/block-1.sh, ...
awk -v dir="$scratch" '/^```sh$/ {n++; on = 1; next} /^```/ {on = 0; next}
  on {print > (dir "/block-" n ".sh")}' "$readme"

# One command's rewrite into the block script (stdout); notes what is not run as written.
rewrite() {
  local line=$1 command
  command=${line%%  #*}  # the command without its trailing comment
  case $command in
    scripts/build.sh* | scripts/test.sh*)
      echo "  not run (the CI itself): $command" >&2
      echo ":" ;;
    scripts/validate.sh*)
      echo "  checked to be executable, not run: $command" >&2
      echo "test -x scripts/validate.sh" ;;
    scripts/package.sh*)
      echo "  checked (its packages in dist/): $command" >&2
      local arch
      for arch in amd64 arm64 armhf; do echo "test -s dist/veldmoor_${version}_$arch.deb"; done ;;
    "sudo apt install ./dist/"*.deb*)
      local deb=${command#sudo apt install ./}
      deb=${deb%% *}
      echo "  simulated, then unpacked into the scratch root: $command" >&2
      echo "apt-get install --simulate -q ./$deb >/dev/null"
      echo "dpkg-deb -x $deb '$fakeroot'" ;;
    "sudo apt remove veldmoor"*)
      echo "  checked (the package's name): $command" >&2
      echo "test \"\$(dpkg-deb -f dist/veldmoor_${version}_amd64.deb Package)\" = veldmoor" ;;
    sudo\ *)
      echo "  run without sudo, into the scratch root: $command" >&2
      sed -E "s#^sudo +##; s#(^| )/(usr|etc|opt)/#\\1$fakeroot/\\2/#g" <<<"$command" ;;
    "jackd -d alsa -d hw:0 "*)
      echo "  run on JACK's dummy driver instead of the sound card: $command" >&2
      sed 's/-d alsa -d hw:0/-d dummy/' <<<"$command" ;;
    *) echo "$line" ;;
  esac
}

# The checks after a block that started JACK clients: the outputs reach the sound card's ports
# and the notes the song plays arrive at another client through events_out.
jack_epilogue() {
  cat <<'CHECK'
jack_lsp -c veldmoor:out_l | grep -q '^ *system:playback_1$'
jack_lsp -c veldmoor:out_r | grep -q '^ *system:playback_2$'
jack_midi_dump readme-monitor > "$HOME/notes.txt" 2>&1 &
sleep 2
jack_connect veldmoor:events_out readme-monitor:input
sleep 3
grep -aq 'note on' "$HOME/notes.txt"
CHECK
}

n=1
while [ -f "$scratch/block-$n.sh" ]; do
  block="$scratch/block-$n.sh"
  script="$scratch/run-$n.sh"
  home="$scratch/home-$n"
  mkdir -p "$home"
  echo "== README block $n"
  sed 's/^/  | /' "$block"
  pids="$scratch/pids-$n"
  current_pids=$pids
  : > "$pids"
  # Every command sent to the background has its process noted: jackd leaves the block's
  # process group, so it is ended by its id.
  {
    echo "set -e"
    while IFS= read -r line || [ -n "$line" ]; do
      rewrite "$line"
      if grep -qE '&[[:space:]]*(#.*)?$' <<<"${line%%  #*}"; then echo "echo \$! >> '$pids'"; fi
    done < "$block"
  } > "$script"
  uses_jack=0
  grep -q '^jackd ' "$block" && uses_jack=1
  [ $uses_jack = 1 ] && jack_epilogue >> "$script"
  # Its own session (process group), so whatever it leaves running ends with it.
  (
    cd "$work" || exit 1
    export HOME="$home" PATH="$fakeroot/usr/bin:$PATH" JACK_DEFAULT_SERVER="veldmoor-readme-$$-$n"
    unset LV2_PATH VST_PATH LXVST_PATH
    if [ $uses_jack = 1 ]; then export LV2_PATH="$fakeroot/usr/lib/lv2:/usr/lib/lv2"; fi
    exec setsid timeout 300 bash "$script" >"$scratch/block-$n.log" 2>&1
  ) &
  block_group=$!
  if wait "$block_group"; then
    passed=$((passed + 1))
  else
    fail "README block $n"
    sed 's/^/    /' "$scratch/block-$n.log" | tail -20
  fi
  end_block "$block_group" "$pids"
  block_group=""
  n=$((n + 1))
done

[ $n -gt 1 ] || fail "no sh blocks in $readme"
echo "readme: $passed blocks passed, $failed failed"
[ $failed -eq 0 ]
