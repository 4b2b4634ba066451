#!/usr/bin/env bash
# arm-cost.sh: llvm-mca's steady-state estimate of one trellis step (all 64
# states, branch metrics and decision storage included) of the NEON variant, the
# portable variant and the reference decoder (its SSE2 code through SIMDe), and of
# the precise decoder's NEON kernel (neon_precise: one step and one step's record),
# for Raspberry-Pi-class cores. Prints one line per model and decoder:
#   model=M decoder=D cycles_per_step=C
# With --traceback, instead, the ARM traceback (viterbi/arm/traceback_arm.cpp, the
# NEON rows' for both of their layouts), one line per model:
#   model=M traceback cycles_per_bit=C
# AArch64 models cortex-a53, cortex-a72 and neoverse-n1 (the nearest to the
# Cortex-A76); the armhf models that llvm-mca has a schedule for (cortex-a9, and
# cortex-a57 running 32-bit code), named with an -armhf suffix.
#
# Each decoder's step loop is compiled with the cross compiler as the build does
# (-O3) with its region markers on (VITERBI_COST_MARKERS; the reference's copy gets
# them here), and llvm-mca runs the marked code 1000 times: a pass of the NEON
# kernel's loop (five steps, its cycle of layouts) plus its share of a 16-step
# block of records, a pass of the portable kernel's loop (one step) plus one
# step's records, the reference's step (the first instantiation, the one that
# clamps the symbols), and a step of the precise NEON kernel's loop plus its share
# of an 8-step batch of records. A renormalisation step's extra work is out of line in the three exact
# decoders and not counted (the precise one has none); neither are branch
# mispredictions and the traceback. The traceback's figure is a round of its
# chains (see traceback() below) over the bits it decodes; not counted are the
# chains' runs before they write (at 3072 bits 8 % more rounds on AArch64, 6 % on
# ARMv7), a frame's partial last byte, the pass that puts each byte's bits in
# order, and the segments traced again where a guessed start was wrong. Needs
# aarch64-linux-gnu-g++, arm-linux-gnueabihf-g++, SIMDe and llvm-mca 19 (Debian's
# llvm-19: a Neoverse N1 model of its own, and the option that lets the Cortex-A9
# model skip what it has no entry for).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mca=/usr/lib/llvm-19/bin/llvm-mca
[ -x "$mca" ] || { echo "llvm-mca 19 not found (scripts/install-deps.sh arm-cost installs llvm-19)" >&2; exit 1; }

# SIMDe's headers only, as the build sees them.
mkdir -p "$work/include"
ln -s /usr/include/simde "$work/include/simde"

# The reference with its step marked: trellisStep kept out of line, so that its
# body is one straight block whichever way the compiler lays out the loop around
# it (its metrics then pass through memory, a few loads and stores a step), and the
# renormalisation out of it.
sed -e '/^template <bool clamp>$/{N;s/\ninline void trellisStep(\(.*\)) {$/\n__attribute__((noinline)) void trellisStep(\1) {\n  asm volatile("# LLVM-MCA-BEGIN reference");/}' \
    -e 's/^inline void renormalise/__attribute__((noinline)) void renormalise/' \
    -e 's|^\(  if ((_mm_cvtsi128_si32(metrics.states\[0\]) \& 0xFF) > renormalisationThreshold) renormalise(metrics);\)$|\1\n  asm volatile("# LLVM-MCA-END reference");|' \
    "$root/decoder/viterbi_decoder_sse2.cpp" >"$work/reference.cpp"
[ "$(grep -c LLVM-MCA "$work/reference.cpp")" = 2 ] || { echo "the reference's step was not found" >&2; exit 1; }

# compile COMPILER SOURCE OUTPUT FLAGS...: the assembly, with the markers that the
# compiler copied onto other paths (a block duplicated after the branch to the
# renormalisation, a loop rotated) dropped, so that each region is one pass of the
# loop's main path.
compile() {
  local compiler=$1 source=$2 output=$3
  shift 3
  "$compiler" -std=c++17 -O3 -DNDEBUG -DVITERBI_COST_MARKERS -I"$root" -I"$root/include" -I"$root/decoder" \
    -isystem "$work/include" "$@" -S "$source" -o "$output.raw"
  # A region is a BEGIN with its END and no other BEGIN between them.
  awk 'NR == FNR { if (/LLVM-MCA-BEGIN/) begin = FNR; if (/LLVM-MCA-END/ && begin) { keep[begin] = keep[FNR] = 1; begin = 0 }; next }
       /LLVM-MCA-(BEGIN|END)/ && !keep[FNR] { next }
       { print }' "$output.raw" "$output.raw" >"$output"
}

# cycles TRIPLE CPU ASSEMBLY REGION: llvm-mca's cycles per pass of the region.
# LLVM's Cortex-A9 model has no entry for vswp (the NEON kernel's exchange of
# 64-bit halves, two in five steps), which is left out there.
cycles() {
  local skip=()
  [ "$2" = cortex-a9 ] && skip=(-skip-unsupported-instructions=lack-sched)
  "$mca" -mtriple="$1" -mcpu="$2" -iterations=1000 "${skip[@]}" "$3" 2>/dev/null | awk -v region="$4" '
    /Code Region - / { name = $NF; ++seen[name] }
    name == region && seen[name] == 1 && /^Iterations:/ { iterations = $2 }
    name == region && seen[name] == 1 && /^Total Cycles:/ { total = $3 }
    END { if (iterations > 0) printf "%.4f\n", total / iterations; else exit 1 }'
}

report() {  # report TRIPLE COMPILER MODEL-SUFFIX NEON-FLAGS BASE-FLAGS CPUS...
  local triple=$1 compiler=$2 suffix=$3 neonFlags=$4 baseFlags=$5
  shift 5
  compile "$compiler" "$root/viterbi/arm/kernel_neon.cpp" "$work/neon.s" $neonFlags
  compile "$compiler" "$root/viterbi/kernel_portable.cpp" "$work/portable.s" $baseFlags
  compile "$compiler" "$work/reference.cpp" "$work/reference.s" $baseFlags
  compile "$compiler" "$root/viterbi/arm/precise_neon.cpp" "$work/precise_neon.s" $neonFlags
  local cpu reference portable portableRecords steps records preciseSteps preciseRecords
  for cpu in "$@"; do
    reference=$(cycles "$triple" "$cpu" "$work/reference.s" reference)
    portable=$(cycles "$triple" "$cpu" "$work/portable.s" portable)
    portableRecords=$(cycles "$triple" "$cpu" "$work/portable.s" portable-records)
    steps=$(cycles "$triple" "$cpu" "$work/neon.s" neon)
    records=$(cycles "$triple" "$cpu" "$work/neon.s" neon-records)
    preciseSteps=$(cycles "$triple" "$cpu" "$work/precise_neon.s" precise)
    preciseRecords=$(cycles "$triple" "$cpu" "$work/precise_neon.s" precise-records)
    awk -v m="$cpu$suffix" -v r="$reference" -v p="$portable" -v q="$portableRecords" -v s="$steps" -v b="$records" \
        -v ps="$preciseSteps" -v pr="$preciseRecords" 'BEGIN {
      printf "model=%s decoder=reference cycles_per_step=%.1f\n", m, r
      printf "model=%s decoder=portable cycles_per_step=%.1f\n", m, p + q
      printf "model=%s decoder=neon cycles_per_step=%.1f\n", m, s / 5 + b / 16
      printf "model=%s decoder=neon_precise cycles_per_step=%.1f\n", m, ps + pr / 8 }'
  done
}

# The ARM traceback (the NEON rows'), one round of its chains marked: a byte of
# every chain, bit by bit across them, with the stores of their bytes and the moves
# to the bytes below. The region's name says how many bits a round decodes.
traceback() {  # traceback TRIPLE COMPILER MODEL-SUFFIX FLAGS CPUS...
  local triple=$1 compiler=$2 suffix=$3 flags=$4 cpu region perRound
  shift 4
  compile "$compiler" "$root/viterbi/arm/traceback_arm.cpp" "$work/traceback.s" $flags
  region=$(grep -m1 -o 'LLVM-MCA-BEGIN traceback-[0-9]*' "$work/traceback.s" | cut -d' ' -f2)
  [ -n "$region" ] || { echo "the traceback's round was not found" >&2; exit 1; }
  for cpu in "$@"; do
    perRound=$(cycles "$triple" "$cpu" "$work/traceback.s" "$region")
    awk -v m="$cpu$suffix" -v r="$perRound" -v n="${region#traceback-}" \
      'BEGIN { printf "model=%s traceback cycles_per_bit=%.1f\n", m, r / n }'
  done
}

echo "llvm-mca: $("$mca" --version | grep -m1 -o 'LLVM version [0-9.]*')" >&2
if [ "${1:-}" = --traceback ]; then
  traceback aarch64-linux-gnu aarch64-linux-gnu-g++ "" "" cortex-a53 cortex-a72 neoverse-n1
  traceback armv7a-linux-gnueabihf arm-linux-gnueabihf-g++ -armhf "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard" \
    cortex-a9 cortex-a57
  exit 0
fi
report aarch64-linux-gnu aarch64-linux-gnu-g++ "" "" "" cortex-a53 cortex-a72 neoverse-n1
# armhf as the build makes it: ARMv7-A with VFPv3-D16, NEON for the NEON file only.
report armv7a-linux-gnueabihf arm-linux-gnueabihf-g++ -armhf \
  "-march=armv7-a -mfpu=neon -mfloat-abi=hard" "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard" \
  cortex-a9 cortex-a57
