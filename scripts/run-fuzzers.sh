#!/usr/bin/env bash
# Runs every libFuzzer target of a FUZZ=ON build for a fixed time each.
#
# Each target starts from a fresh working copy of fuzz-corpus/<target>/ (what
# earlier runs found, kept in the repository) plus the seeds (the demo tracks and
# skin images of the release build), and also replays fuzz-regressions/<target>/
# (inputs that once crashed). New finds go to the working copy under BUILD_DIR
# only: a plain run never changes the repository.
#
# Usage: run-fuzzers.sh [--merge] BUILD_DIR SECONDS [TARGET...]
#   TARGET...  only these targets (fuzz_midi, fuzz_mp3, ...); default all
#   --merge    afterwards, minimise the kept corpus together with this run's finds
#              (libFuzzer -merge=1, by code edges reached) and write the result back to
#              fuzz-corpus/<target>/, ready to be reviewed and committed
set -uo pipefail
merge=0
if [ "${1:-}" = --merge ]; then
  merge=1
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 [--merge] BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
wanted=("$@")
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$build/fuzz-demo
status=0

# Several targets write each input to a file; on tmpfs that costs no disk I/O
# (the settings target's saves fsync, which on a disk is slower than the parsing).
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent=$build
scratch=$(mktemp -d "$scratch_parent/run-fuzzers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

# Demo tracks from the release build serve as seeds for the decoders.
if [ ! -d "$demo" ] && [ -x "$root/build/release/tools/demo/make-demo-tracks" ]; then
  bash "$root/scripts/make-demo-folder.sh" "$demo" >/dev/null 2>&1 || true
fi

seed_files() {
  case $1 in
    fuzz_wav) find "$demo" -maxdepth 1 -name '*.wav' -size -2M 2>/dev/null ;;
    fuzz_mp3) find "$demo" -maxdepth 1 -name '*.mp3' -size -2M 2>/dev/null ;;
    fuzz_midi | fuzz_midi_schedule) find "$demo" -maxdepth 1 -name '*.mid' 2>/dev/null ;;
    fuzz_png) find "$root/build/release" -path '*skin*' -name '*.png' -size -64k 2>/dev/null ;;
  esac
}

# The longest input each target is given. An MP3 decodes in full, so long inputs
# cost much time while a few frames reach all of our own code.
max_len() {
  case $1 in
    fuzz_mp3) echo 4096 ;;
    *) echo 65536 ;;
  esac
}

selected() {
  [ ${#wanted[@]} -eq 0 ] && return 0
  local name
  for name in "${wanted[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

for target in $(find "$build" -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$target")
  selected "$name" || continue
  len=$(max_len "$name")
  kept=$root/fuzz-corpus/$name
  corpus=$build/fuzz-work/$name
  rm -rf "$corpus"
  mkdir -p "$corpus"
  [ -d "$kept" ] && find "$kept" -maxdepth 1 -type f ! -name '.*' -exec cp -t "$corpus" {} +
  seed_files "$name" | while read -r f; do cp -n "$f" "$corpus/" 2>/dev/null; done
  regressions=$root/fuzz-regressions/$name
  dirs=("$corpus")
  [ -d "$regressions" ] && dirs+=("$regressions")
  echo "== fuzz: $name for ${seconds}s (max_len $len, $(find "$corpus" -type f | wc -l) inputs to start)"
  if "$target" -max_total_time="$seconds" -max_len="$len" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix="$build/$name-" -print_final_stats=1 "${dirs[@]}" >"$build/$name.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/$name.log")
    echo "   $name: $runs inputs in ${took}s ($((runs / (took > 0 ? took : 1))) per second)," \
         "$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' "$build/$name.log" | tail -n 1)"
  else
    tail -n 40 "$build/$name.log"
    artifact=$(sed -n 's/.*Test unit written to //p' "$build/$name.log" | tail -n 1)
    echo "== fuzz: $name FAILED on ${artifact:-an input}; it belongs in fuzz-regressions/$name/"
    status=1
  fi
  if [ "$merge" = 1 ]; then
    merged=$build/fuzz-merged/$name
    rm -rf "$merged"
    mkdir -p "$merged" "$kept"
    # Edges only, not hit counts: counts would keep several times the inputs for
    # loop depths a run finds again within seconds.
    if "$target" -merge=1 -use_counters=0 -max_len="$len" -rss_limit_mb=2048 -timeout=10 \
         "$merged" "$kept" "$corpus" >"$build/$name.merge.log" 2>&1; then
      find "$kept" -maxdepth 1 -type f ! -name '.*' -delete
      find "$merged" -maxdepth 1 -type f -exec cp -t "$kept" {} +
      echo "   $name: fuzz-corpus/$name now holds $(find "$kept" -type f | wc -l) inputs," \
           "$(find "$kept" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }') bytes"
    else
      tail -n 20 "$build/$name.merge.log"
      echo "== fuzz: merging $name FAILED; fuzz-corpus/$name is unchanged"
      status=1
    fi
  fi
done
exit $status
