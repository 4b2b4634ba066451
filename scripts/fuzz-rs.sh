#!/usr/bin/env bash
# Fuzzes the superframe Reed-Solomon check, then dabDepuncture and dabDecode: builds
# their libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time.
#   fuzz-rs.sh [seconds] [build folder]
# seconds: 1..60, default 60. build folder: default build/fuzz-rs; the corpus is
# kept there between runs, and any crashing input is saved there.
# Exits 0 when the run found nothing, or with a "skipped" message when clang (or
# its libFuzzer runtime) is missing; non-zero on a finding or a failed build.
# With FUZZ_REQUIRED=1 (the test command, which installs clang) a missing clang
# fails instead of skipping.
set -u
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz-rs}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz-rs: seconds must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
[ "$seconds" -gt 60 ] && seconds=60

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-rs: skipped: clang is not installed"
  [ "${FUZZ_REQUIRED:-0}" = 1 ] && exit 1
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz-rs: skipped: clang has no libFuzzer runtime"
  [ "${FUZZ_REQUIRED:-0}" = 1 ] && exit 1
  exit 0
fi

# ASan and UBSan through the project's option; the fuzzer's coverage hooks on top.
flags="-fsanitize=fuzzer-no-link -g"
echo "fuzz-rs: building in $build"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DVITERBI_SANITIZE=address,undefined -DVITERBI_WARNINGS_AS_ERRORS=ON \
      -DVITERBI_BUILD_BENCHMARKS=OFF -DVITERBI_BUILD_RS_FUZZER=ON -DVITERBI_BUILD_DAB_FUZZER=ON \
      >"$build.configure.log" 2>&1; then
  cat "$build.configure.log"
  echo "fuzz-rs: configure failed"
  exit 1
fi
rm -f "$build.configure.log"
cmake --build "$build" --target rs_check_fuzzer dab_fuzzer || { echo "fuzz-rs: build failed"; exit 1; }

# Runs one target over its corpus for the bounded time: fuzz NAME PROGRAM MAX_LEN TIMEOUT.
fuzz() {
  local name=$1 program=$2 max_len=$3 timeout=$4 log=$build/$1-fuzz.log status
  echo "fuzz-rs: running the $name target for $seconds s"
  "$build/bin/$program" "$build/$name-corpus" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/$name-findings/" >"$log" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "fuzz-rs: FINDING in the $name target (exit $status); inputs saved under $build/$name-findings, log in $log"
    exit 1
  fi
  grep -E '^(Done|stat::)' "$log"
}
mkdir -p "$build/rs-corpus" "$build/rs-findings" "$build/dab-corpus" "$build/dab-findings"

# Error-free seeds (all zeros is a codeword) at the sizes where the blocks of 16
# codewords change shape.
for s in 1 2 12 15 16 17 24 33 64; do
  [ -f "$build/rs-corpus/zeros-$s" ] || head -c $((120 * s)) /dev/zero >"$build/rs-corpus/zeros-$s"
done
fuzz rs rs_check_fuzzer 7680 10

# The DAB target: seeds of each profile form (dab_fuzzer.cpp): an FIC mode, a UEP
# row, an EEP level and parts made to agree, with good counts and a few values.
for seed in 0123000000000000ff7f8000 0124050a000000002c01d4fe 0125020000000000ff00 02030510170a0c030000fe00; do
  [ -f "$build/dab-corpus/seed-$seed" ] || printf "$(sed -E 's/(..)/\\x\1/g' <<<"$seed")" >"$build/dab-corpus/seed-$seed"
done
fuzz dab dab_fuzzer 4096 20
echo "fuzz-rs: passed, no finding in $seconds s for each target"
