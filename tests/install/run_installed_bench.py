#!/usr/bin/env python3
"""The installed viterbi_bench run from the installed tree, with nothing else on the
library path: natively with an environment of PATH, HOME and LOCALAPPDATA only (the
program finds the installed libraries through its run path), or under Wine from the
installed bin/ folder. The working folder is a fresh one outside the tree.

LOCALAPPDATA is a fresh folder whose viterbi/viterbi.txt holds "x". Checked: exit
status 0; both libraries bound from their installed names; the run headers are
exactly one per variant the instruction-set line lets run (SSE2, then SSSE3,
SSE4.1, AVX, AVX2 and AVX512F when listed), each with the reference's BER line and four
timing lines; the selection file put back to b"x".
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_runner import FAMILIES, Target, benchmark_variants, time_allowed, windows_path  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--target", choices=["linux", "windows"], required=True)
parser.add_argument("--prefix", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--family", choices=FAMILIES, default="x86", help="the processor family built for")
parser.add_argument("--emulator", default="", help="what runs a program of the target (qemu-user), split at spaces")
args = parser.parse_args()
TARGET = Target(args.target, args.wine_run, args.emulator)
WINDOWS = TARGET.windows
LIBRARY = TARGET.library_file("viterbi")
REFERENCE = TARGET.library_file("viterbi_vesk")
# The variants, from the contract header, with the instruction-set word each needs listed.
VARIANTS = [(name, word) for name, _, _, word in benchmark_variants(args.family)]


def run(folder, appdata):
    # The reference and up to six variants, each 1000 frames and the timing stage.
    timeout = time_allowed(100)
    if WINDOWS:
        program = windows_path(os.path.join(args.prefix, "bin", "viterbi_bench.exe"))
        return TARGET.run(program, cwd=folder, environment={"LOCALAPPDATA": windows_path(appdata)}, timeout=timeout)
    environment = {"PATH": "/usr/bin:/bin", "LOCALAPPDATA": appdata, "HOME": folder}
    return TARGET.run(os.path.join(args.prefix, "bin", "viterbi_bench"), cwd=folder, environment=environment,
                      timeout=timeout)


def check(output):
    listed = re.search(r"^Instruction sets: (.*)$", output, re.M)
    if not listed:
        return ["no instruction-set line"]
    listed = listed.group(1).split(", ")
    expected = ['Testing function "deconvolve" (%s) from %s with 10000 calls...' % (name, LIBRARY)
                for name, needs in VARIANTS if needs is None or needs in listed]
    reference_header = 'Testing function "deconvolve" from %s with 10000 calls...' % REFERENCE
    headers = re.findall(r"^Testing function .*$", output, re.M)
    problems = []
    if headers != [reference_header] + expected:
        problems.append("run headers %r, expected %r" % (headers, [reference_header] + expected))
    bers = re.findall(r"^BER .*$", output, re.M)
    if len(bers) != len(headers) or len(set(bers)) != 1:
        problems.append("BER lines %r: one per run, all the reference's" % bers)
    timings = re.findall(r"^Bitrate: +\d+\tFramebits: +\d+\tTime: .*$", output, re.M)
    if len(timings) != 4 * len(headers):
        problems.append("%d timing lines for %d runs" % (len(timings), len(headers)))
    if "Inifile of" in output:
        problems.append("the program did not find the selection file")
    return problems


def main():
    folder = tempfile.mkdtemp(prefix="vt-installed-bench-")
    problems = []
    try:
        appdata = os.path.join(folder, "appdata")
        os.makedirs(os.path.join(appdata, "viterbi"))
        selection_file = os.path.join(appdata, "viterbi", "viterbi.txt")
        with open(selection_file, "wb") as f:
            f.write(b"x")
        returncode, stdout, stderr = run(folder, appdata)
        output = TARGET.text(stdout)
        print(output)
        if stderr:
            print("standard error:\n" + TARGET.text(stderr))
        if returncode != 0:
            problems.append("exit status %d" % returncode)
        problems += check(output)
        with open(selection_file, "rb") as f:
            if f.read() != b"x":
                problems.append("selection file not put back to b'x'")
    except Exception as error:  # a broken run is a failure, not a crash of the harness
        problems.append("%s: %s" % (type(error).__name__, error))
    if problems:
        print("FAIL (kept in %s)" % folder)
        for problem in problems:
            print("  " + problem)
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    print("ok: the installed viterbi_bench measured every variant")
    return 0


sys.exit(main())
