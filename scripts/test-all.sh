#!/usr/bin/env bash
# Builds and runs every test: Linux release (with GCC and with clang), Linux built
# as Debian builds its packages (with link-time optimisation), Linux debug with
# ASan and UBSan, Linux with ThreadSanitizer, the Windows build under Wine, and the
# cross builds under qemu-user: aarch64 on a Cortex-A72 (with GCC and with clang),
# armhf on a Cortex-A7 and again on a Cortex-R5F, an ARMv7 without NEON, and
# riscv64, a processor family without a vector kernel; then the bounded fuzz runs
# of the superframe check, both decoders and the DAB functions, and the smoke run
# of scripts/arm-cost.sh. The two x86 Linux builds also run both libraries under
# qemu-x86_64 on processors that stop at each instruction set, from SSE2 to AVX2
# (label "emulated").
# Fails when any of them fails or when the Windows or emulated tests could not run.
#
# ctest runs as many tests at once as this process may use processors (nproc
# honours the affinity: `taskset -c 0,1` makes it 2; VITERBI_TEST_JOBS overrides).
# Every test runs under the priority ceiling (tests/support/priority_ceiling.py):
# the programs that raise their own priority (the reference's load, the benchmark)
# cannot, root or not, so that none starves the drivers and tests beside it.
set -u
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh all || exit 1
bash scripts/wine-prefix.sh || exit 1

jobs=${VITERBI_TEST_JOBS:-$(nproc)}
ceiling=(python3 tests/support/priority_ceiling.py)
passed=0 failed=0 status=0
summary=()
ctest_extra=()  # more ctest arguments for one run
stage() {  # stage TEXT: a stage's heading, with the seconds since the command began
  echo "=== $1 (at $SECONDS s)"
}
run_preset() {  # run_preset PRESET [LAUNCHER...]: LAUNCHER runs ctest (setarch for TSan); 1: not built
  local preset=$1
  shift
  stage "$preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset"; then
    echo "=== $preset: build failed"; summary+=("$preset: build failed"); status=1; return 1
  fi
  run_tests "$preset" "$preset" "$@"
  return 0
}
run_tests() {  # run_tests LABEL PRESET [LAUNCHER...]: the tests of a built preset
  local label=$1 preset=$2 log
  shift 2
  stage "$label: tests"
  log=$(mktemp)
  "${ceiling[@]}" "$@" ctest --preset "$preset" -j "$jobs" "${ctest_extra[@]}" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line total failures
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failures=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  rm -f "$log"
  if [ -z "$line" ] || [ "${total:-0}" -eq 0 ]; then
    echo "=== $label: no test ran"; summary+=("$label: no test ran"); status=1; return
  fi
  passed=$((passed + total - failures)); failed=$((failed + failures))
  summary+=("$label: $((total - failures)) of $total passed")
  [ "$rc" -eq 0 ] || status=1
}

# ThreadSanitizer needs its fixed address layout; with some kernels' address
# randomisation (vm.mmap_rnd_bits above 28) its programs die at start. A probe
# program tells; then the TSan tests run with randomisation off (setarch -R).
tsan_launcher=()
probe=$(mktemp -d)
printf '#include <thread>\nint main() { std::thread t([] {}); t.join(); }\n' >"$probe/probe.cpp"
if g++ -fsanitize=thread "$probe/probe.cpp" -o "$probe/probe" -pthread 2>"$probe/log"; then
  if ! "$probe/probe" >>"$probe/log" 2>&1; then
    if setarch "$(uname -m)" -R "$probe/probe" >>"$probe/log" 2>&1; then
      echo "=== ThreadSanitizer needs address randomisation off here: its tests run under setarch -R"
      tsan_launcher=(setarch "$(uname -m)" -R)
    else
      cat "$probe/log"; echo "=== ThreadSanitizer does not run on this machine"
    fi
  fi
fi
rm -rf "$probe"

run_preset linux-release
run_preset linux-clang
# Link-time optimisation sees every file at once: a function compiled for one
# instruction set must not end up on another's path, which only a processor
# without that set shows (the "emulated" tests).
run_preset linux-lto
run_preset linux-debug-asan
run_preset linux-tsan "${tsan_launcher[@]}"
run_preset mingw-release
# The ARM builds, each test program under qemu-user on the processor the preset
# names (the toolchain files' VITERBI_QEMU_CPU). The armhf build is for every
# ARMv7-A: its tests run again on a Cortex-R5F, which has no NEON, so that any
# NEON instruction outside the NEON variant's own file ends in an illegal
# instruction; only the processor changes, nothing is rebuilt.
# The installed tree's benchmark run (install_bench) is the program itself in full,
# 51,000 frames a decoder, which takes minutes under qemu (the reference, without
# NEON, longest): it runs natively, under Wine and on the aarch64 build. The other
# emulated builds check their installed trees with everything else (consumers,
# SONAMEs) and run the program through the test build with a short timing stage.
# On the Cortex-R5F the benchmark's selection-file, environment and ending cases
# are left out too: they run the same program on the same build as the Cortex-A7
# run, and its binding cases run both libraries there.
run_preset linux-aarch64
ctest_extra=(-E '^install_bench$')
run_preset linux-aarch64-clang
if run_preset linux-armhf; then
  if cmake --preset linux-armhf -DVITERBI_QEMU_CPU=cortex-r5f >/dev/null; then
    ctest_extra=(-E '^(install_bench|bench_end_to_end_(selection|environment|ending))$')
    run_tests "linux-armhf on cortex-r5f" linux-armhf
    ctest_extra=(-E '^install_bench$')
  else
    stage "linux-armhf on cortex-r5f: configure failed"; summary+=("linux-armhf on cortex-r5f: configure failed"); status=1
  fi
  cmake --preset linux-armhf -DVITERBI_QEMU_CPU=cortex-a7 >/dev/null || status=1
fi
# riscv64 has no vector kernel: viterbi runs its portable variant there, and the
# reference its SSE2 code through SIMDe's plain C.
run_preset linux-riscv64
ctest_extra=()

# FUZZ_SECONDS: each target's run, default 60 s; the targets run side by side.
stage "fuzzing"
fuzz_log=$(mktemp)
FUZZ_REQUIRED=1 bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}" build/fuzz superframe decoders dab 2>&1 | tee "$fuzz_log"
for target in superframe decoders dab; do
  if grep -q "^fuzz: $target: passed" "$fuzz_log"; then
    summary+=("fuzz $target: passed"); passed=$((passed + 1))
  else
    summary+=("fuzz $target: FAILED"); status=1; failed=$((failed + 1))
  fi
done
rm -f "$fuzz_log"

# Smoke runs of the tools nothing else runs: each ends with status 0 and prints
# lines, every one of the form PATTERN. (The Google Benchmark programs' smoke runs
# are tests of the linux-release build.)
smoke() {  # smoke LABEL PATTERN COMMAND...
  local label=$1 pattern=$2 out
  shift 2
  stage "smoke run: $label"
  if out=$("$@") && [ -n "$out" ] && ! grep -vqE "$pattern" <<<"$out"; then
    printf '%s\n' "$out"; summary+=("$label: passed"); passed=$((passed + 1))
  else
    printf '%s\n' "$out"; echo "=== $label: FAILED"; summary+=("$label: FAILED"); status=1; failed=$((failed + 1))
  fi
}
smoke "arm-cost.sh" '^model=[a-z0-9-]+ decoder=[a-z_]+ cycles_per_step=[0-9]+\.[0-9]$' bash scripts/arm-cost.sh
smoke "arm-cost.sh --traceback" '^model=[a-z0-9-]+ traceback cycles_per_bit=[0-9]+\.[0-9]$' \
  bash scripts/arm-cost.sh --traceback

echo
printf '%s\n' "${summary[@]}"
echo "Time: $SECONDS s"
echo "Total: $passed passed, $failed failed"
exit $status
