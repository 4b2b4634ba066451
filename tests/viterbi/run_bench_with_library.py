#!/usr/bin/env python3
"""viterbi_bench run end to end with our library as the library under test, on Linux
or the Windows build under Wine.

The program, our library and the reference library are copied into a folder of their
own, with a local application-data folder beside them whose viterbi/viterbi.txt holds
"2". The program runs there with standard input at end of file. Checked: exit status 0;
one run per variant the printed instruction-set line lets run (x86: SSE2 always; SSSE3,
SSE4.1, AVX, AVX2 and AVX512F when listed, the last as AVX512F+BW+VL: six runs where
GetCPUCaps sets bit 7; ARM: the portable variant, then NEON when listed; any other
family: the portable variant alone, and no x86 instruction set named anywhere off
x86), in that order; every run's BER line
the same as the reference's; the selection file put back to exactly b"2". The whole
output goes into the log.
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_runner import FAMILIES, X86_WORDS, Target, benchmark_variants, time_allowed, windows_path  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--target", choices=["linux", "windows"], required=True)
parser.add_argument("--bench", required=True)
parser.add_argument("--library", required=True)
parser.add_argument("--reference", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--family", choices=FAMILIES, default="x86", help="the processor family built for")
parser.add_argument("--emulator", default="", help="what runs a program of the target (qemu-user), split at spaces")
parser.add_argument("--timed-calls", type=int, default=10000,
                    help="the timed calls a run makes at each bitrate (a test build of the program makes fewer)")
parser.add_argument("--warm-up-calls", type=int, default=2500, help="the calls before them, which the output does not show")
args = parser.parse_args()
TARGET = Target(args.target, args.wine_run, args.emulator)
WINDOWS = TARGET.windows
LIBRARY = TARGET.library_file("viterbi")
REFERENCE = TARGET.library_file("viterbi_vesk")
PROGRAM = os.path.basename(args.bench)
SELECTION = b"2"
# Variants in the order the program measures them, with the instruction set that
# must be listed for each (None: always measured), from the contract header. ARM's
# line lists NEON or "none", any other family's "none"; x86's starts with SSE2.
VARIANTS = [(name, word) for name, _, _, word in benchmark_variants(args.family)]
FIRST = "SSE2" if args.family == "x86" else None
# Words that only an x86 build may print.
X86_ONLY = re.compile(r"\b(%s)\b" % "|".join(re.escape(word) for word in ["SSE2"] + list(X86_WORDS.values())))


def run(folder, appdata):
    if WINDOWS:
        environment = {"LOCALAPPDATA": windows_path(appdata)}
    else:
        environment = {"LOCALAPPDATA": appdata, "XDG_CONFIG_HOME": os.path.join(folder, "config"),
                       "HOME": os.path.join(folder, "home")}
    # The reference and up to six variants, each 1000 frames and the timing stage.
    return TARGET.run(PROGRAM, cwd=folder, environment=environment, timeout=time_allowed(100))


def check(output):
    problems = []
    sets_line = re.search(r"^Instruction sets: (.*)$", output, re.M)
    if not sets_line:
        return ["no instruction-set line"]
    listed = sets_line.group(1).split(", ")
    if FIRST and listed[0] != FIRST:
        problems.append("instruction sets do not start with %s: %r" % (FIRST, listed))
    if args.family != "x86" and X86_ONLY.search(output):
        problems.append("an x86 instruction set named off x86: %r" % X86_ONLY.search(output).group(0))
    expected = [name for name, needs in VARIANTS if needs is None or needs in listed]

    if "Inifile of" in output:
        problems.append("the program did not find the selection file")
    reference = re.search(r'^Testing function "deconvolve" from %s with %d calls\.\.\.\n(BER .*)$'
                          % (re.escape(REFERENCE), args.timed_calls), output, re.M)
    if not reference:
        return problems + ["no reference run with a BER line"]
    reference_ber = reference.group(1)

    runs = re.findall(r'^Testing function "deconvolve" \((.*)\) from (.*) with %d calls\.\.\.\n(.*)$'
                      % args.timed_calls, output, re.M)
    names = [name for name, _, _ in runs]
    if names != expected:
        problems.append("runs %r, expected %r for instruction sets %r" % (names, expected, listed))
    for name, library, ber in runs:
        if library != LIBRARY:
            problems.append("run %s from %r, expected %s" % (name, library, LIBRARY))
        if ber != reference_ber:
            problems.append("run %s: %r, the reference %r" % (name, ber, reference_ber))
    # Each run measures the four bitrates.
    timings = re.findall(r"^Bitrate: +\d+\tFramebits: +\d+\tTime: .*$", output, re.M)
    if len(timings) != 4 * (1 + len(runs)):
        problems.append("%d timing lines for %d runs and the reference" % (len(timings), len(runs)))
    return problems


def main():
    folder = tempfile.mkdtemp(prefix="vt-bench-")
    problems = []
    try:
        shutil.copy2(args.bench, folder)
        shutil.copy2(args.library, os.path.join(folder, LIBRARY))
        shutil.copy2(args.reference, os.path.join(folder, REFERENCE))
        appdata = os.path.join(folder, "appdata")
        for name in ("appdata/viterbi", "config", "home"):
            os.makedirs(os.path.join(folder, name))
        selection_file = os.path.join(appdata, "viterbi", "viterbi.txt")
        with open(selection_file, "wb") as f:
            f.write(SELECTION)

        returncode, stdout, stderr = run(folder, appdata)
        output = TARGET.text(stdout)
        print(output)
        if stderr:
            print("standard error:\n" + TARGET.text(stderr))
        if returncode != 0:
            problems.append("exit status %d" % returncode)
        problems += check(output)
        with open(selection_file, "rb") as f:
            after = f.read()
        if after != SELECTION:
            problems.append("selection file afterwards %r, expected %r" % (after, SELECTION))
    except Exception as error:  # a broken run is a failure, not a crash of the harness
        problems.append("%s: %s" % (type(error).__name__, error))
    if problems:
        print("FAIL (kept in %s)" % folder)
        for problem in problems:
            print("  " + problem)
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    print("ok (%s)" % args.target)
    return 0


sys.exit(main())
