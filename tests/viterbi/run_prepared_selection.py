#!/usr/bin/env python3
"""initialize of the test build with a selection file that is no regular file, made
here rather than by the test program: a FIFO and a symbolic link to /dev/zero at
viterbi/viterbi.txt, which the Windows build under Wine cannot make itself.

For each, the library test program runs only TestingLibrary.InitializeWithAPreparedSelectionFolder
with VITERBI_TEST_PREPARED_APPDATA naming the folder (natively, or under Wine with a
Z: path), under a time limit. Checked: exit status 0, the test ran and passed (not
skipped), and the entry is still what it was.
"""
import argparse
import os
import shutil
import stat
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_runner import Target, time_allowed, windows_path  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--target", choices=["linux", "windows"], required=True)
parser.add_argument("--test-program", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--emulator", default="", help="what runs a program of the target (qemu-user), split at spaces")
args = parser.parse_args()
TARGET = Target(args.target, args.wine_run, args.emulator)
WINDOWS = TARGET.windows
FILTER = "--gtest_filter=TestingLibrary.InitializeWithAPreparedSelectionFolder"
TIMEOUT = time_allowed(30)  # seconds; a program that waits on the entry fails here


def make_fifo(path):
    os.mkfifo(path)


def make_device_link(path):
    os.symlink("/dev/zero", path)


def still(kind, path):
    mode = os.lstat(path).st_mode
    if kind == "fifo":
        return stat.S_ISFIFO(mode)
    return stat.S_ISLNK(mode) and os.readlink(path) == "/dev/zero"


def run(folder, appdata):
    program = os.path.basename(args.test_program)
    value = windows_path(appdata) if WINDOWS else appdata
    return TARGET.run(program, [FILTER], cwd=folder, environment={"VITERBI_TEST_PREPARED_APPDATA": value},
                      inherit=True, timeout=TIMEOUT)


def check(kind, make):
    problems = []
    root = tempfile.mkdtemp(prefix="vt-prepared-")
    try:
        appdata = os.path.join(root, "appdata")
        os.makedirs(os.path.join(appdata, "viterbi"))
        entry = os.path.join(appdata, "viterbi", "viterbi.txt")
        make(entry)
        # The program runs from its own folder, where the libraries are.
        returncode, stdout, _ = run(os.path.dirname(os.path.abspath(args.test_program)), appdata)
        output = TARGET.text(stdout)
        if returncode != 0:
            problems.append("exit status %d" % returncode)
        if "[  PASSED  ] 1 test." not in output or "SKIPPED" in output:
            problems.append("the test did not run and pass:\n" + output)
        if not still(kind, entry):
            problems.append("the %s was changed" % kind)
    except Exception as error:  # a hang or a broken run is a failure, not a crash
        problems.append("%s: %s" % (type(error).__name__, error))
    shutil.rmtree(root, ignore_errors=True)
    return problems


def main():
    failures = 0
    for kind, make in (("fifo", make_fifo), ("device link", make_device_link)):
        problems = check(kind, make)
        print(("FAIL " if problems else "ok   ") + kind)
        for problem in problems:
            print("  " + problem.replace("\n", "\n  "))
        failures += bool(problems)
    print("%d of 2 cases passed (%s)" % (2 - failures, args.target))
    return 1 if failures else 0


sys.exit(main())
