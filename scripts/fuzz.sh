#!/usr/bin/env bash
# Fuzzes the superframe Reed-Solomon check and both decoders: builds their libFuzzer
# targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for a bounded time, side by side.
#   fuzz.sh [seconds [build folder [target...]]]
# seconds: for each target, 1..60, default 60. build folder: default build/fuzz;
# each target's corpus is kept there between runs, and any crashing input is saved
# there. targets: superframe (the RS check), decoders (deconvolve and
# deconvolvePrecise, every decoder against the models), dab (dabDepuncture and
# dabDecode with arbitrary profiles, counts and values); default all three.
# Exits 0 when the runs found nothing, or with a "skipped" message when clang (or
# its libFuzzer runtime) is missing; non-zero on a finding or a failed build.
# With FUZZ_REQUIRED=1 (the test command, which installs clang) a missing clang
# fails instead of skipping.
set -u
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz}
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(superframe decoders dab)
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz: seconds must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
[ "$seconds" -gt 60 ] && seconds=60
for target in "${targets[@]}"; do
  case $target in
    superframe | decoders | dab) ;;
    *) echo "fuzz: no target '$target' (superframe, decoders, dab)" >&2; exit 2 ;;
  esac
done

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: skipped: clang is not installed"
  [ "${FUZZ_REQUIRED:-0}" = 1 ] && exit 1
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz: skipped: clang has no libFuzzer runtime"
  [ "${FUZZ_REQUIRED:-0}" = 1 ] && exit 1
  exit 0
fi

# ASan and UBSan through the project's option; the fuzzer's coverage hooks on top.
flags="-fsanitize=fuzzer-no-link -g"
echo "fuzz: configuring in $build"
mkdir -p "$build"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DVITERBI_SANITIZE=address,undefined -DVITERBI_WARNINGS_AS_ERRORS=ON \
      -DVITERBI_BUILD_BENCHMARKS=OFF -DVITERBI_BUILD_FUZZERS=ON >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "fuzz: configure failed"
  exit 1
fi

# Writes a seed file from hexadecimal byte pairs, unless it is there already.
seed() {  # seed FILE HEX...
  local file=$1 hex
  shift
  [ -f "$file" ] && return
  hex=$(printf '%s' "$@")
  printf "$(sed -E 's/(..)/\\x\1/g' <<<"$hex")" >"$file"
}

# Error-free seeds (all zeros is a codeword) at the sizes where the blocks of 16
# codewords change shape.
seed_superframe() {  # seed_superframe CORPUS
  for s in 1 2 12 15 16 17 24 33 64; do
    [ -f "$1/zeros-$s" ] || head -c $((120 * s)) /dev/zero >"$1/zeros-$s"
  done
}

# Header (length field, little-endian; symbol form and lead-in; output offset),
# then symbols, as decoder_fuzzer.cpp reads them: empty, odd and byte-sized frames,
# the benchmark's size and the limit as single bytes, int16 and int32 symbols
# around and far from 0..255, and lengths over the limit (just over it, 2^31, and
# 2^32 - 6, where the frame's step count wraps to 0).
seed_decoders() {  # seed_decoders CORPUS
  local c=$1 bytes=00ff80407fc0013ffe1020e0a05a
  seed "$c/empty" 00000000
  seed "$c/one-bit" 0100 0005 "$bytes"
  seed "$c/seven-bits" 0700 0421 "$bytes"
  seed "$c/byte" 0800 0000 ff00ff00
  seed "$c/odd" 1b00 3c3f "$bytes" 33
  seed "$c/hundred" 6400 0c01 "$bytes" "$bytes"
  seed "$c/bench-size" 000c 0000 "$bytes" 9f5f5f9f
  seed "$c/limit" 0024 0000 "$bytes"
  seed "$c/int16" 4000 0102 ffff 0000 ff00 0001 00ff 0180 0080 ff7f
  seed "$c/int32" 2100 0203 00000080 ffffff7f ffffffff 00010000 ff000000 00000000 00000100 ff00ffff
  seed "$c/int8" 2000 0300 "$bytes"
  seed "$c/over-limit" 07fc 0000 "$bytes"
  seed "$c/over-2-31" 87fe 0000 "$bytes"
  seed "$c/wraps-to-0" 0cff 0000
}

# Seeds of each profile form (dab_fuzzer.cpp): an FIC mode, a UEP row, an EEP
# level and parts made to agree, with good counts and a few values.
seed_dab() {  # seed_dab CORPUS
  local hex
  for hex in 0123000000000000ff7f8000 0124050a000000002c01d4fe 0125020000000000ff00 02030510170a0c030000fe00; do
    seed "$1/seed-$hex" "$hex"
  done
}

# Every target is built first, in one build, then they run side by side, as many at
# once as this process may use processors (FUZZ_JOBS overrides): libFuzzer runs one
# input at a time, so on a small machine the runs share it instead of queueing.
fuzzer_of() {  # fuzzer_of TARGET: sets program and max_len (the longest input it reads)
  case $1 in
    superframe) program=rs_check_fuzzer max_len=7680 ;;
    decoders) program=decoder_fuzzer max_len=$((4 + 4 * (9216 + 6))) ;;
    dab) program=dab_fuzzer max_len=4096 ;;
  esac
}
programs=()
for target in "${targets[@]}"; do
  fuzzer_of "$target"
  programs+=("$program")
done
if ! cmake --build "$build" --target "${programs[@]}"; then
  echo "fuzz: build failed"
  exit 1
fi

run_target() {  # run_target TARGET: runs it; its log in $build/TARGET-fuzz.log, its result in .../TARGET-result
  local target=$1 program max_len corpus artifacts log run
  fuzzer_of "$target"
  corpus=$build/$target-corpus
  artifacts=$build/$target-findings
  log=$build/$target-fuzz.log
  mkdir -p "$corpus" "$artifacts"
  "seed_$target" "$corpus"
  # The decoders' longest frames take a fraction of a second each under the
  # sanitizers; the limit per input only catches a hang.
  "$build/bin/$program" "$corpus" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  run=$?
  echo "$run" >"$build/$target-result"
}

jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
running=0
for target in "${targets[@]}"; do
  rm -f "$build/$target-result"
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzz: $target: running for $seconds s"
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  log=$build/$target-fuzz.log
  run=$(cat "$build/$target-result" 2>/dev/null || echo "no result")
  if [ "$run" != 0 ]; then
    cat "$log"
    echo "fuzz: $target: FINDING (exit $run); inputs saved under $build/$target-findings, log in $log"
    status=1
    continue
  fi
  grep -E '^(decoder_fuzzer: |Done|stat::)' "$log"
  echo "fuzz: $target: passed, no finding in $seconds s"
done
exit $status
