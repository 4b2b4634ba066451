#!/usr/bin/env python3
"""End-to-end runs of viterbi_curve, for the Linux build or the Windows build under Wine.

Every case gets a folder of its own holding a copy of the program and of the libraries
it needs (our library as the library under test and the reference library, or fewer),
and runs there with standard input at end of file.

Group "arguments": --help, every bad argument and every missing library, each with its
whole message, its exit status, and no file left behind.
Group "files": what the program does to the paths it is given: a device node as
--csv survives, earlier results survive a failed and an interrupted run byte for
byte (also when the reader of standard output goes away), the same file twice is
refused, a closed standard output keeps the table out of the CSV, a full one gives
a non-zero status; a replaced file keeps its mode (and owner), a new one gets the
umask's, and a path beyond 260 characters is written.
Group "sweep": short sweeps whose CSV and SVG are read back and checked: the benchmark's
BER line at its setting, noiseless frames decoded exactly (also punctured, at the
pattern's rate), BER falling as Eb/N0 rises, the unquantised decoder never worse
than the 8-bit ones beyond the statistical error, and deconvolvePrecise as good as
the unquantised decoder at rates 1/4, 1/2 and 3/4 within the bar and the statistics.
"""
import argparse
import concurrent.futures
import csv
import math
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_runner import Target, case_workers, pipe_with_room, time_allowed  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--target", choices=["linux", "windows"], required=True)
parser.add_argument("--group", choices=["arguments", "files", "sweep", "all"], default="all")
parser.add_argument("--curve", required=True)
parser.add_argument("--library", required=True)
parser.add_argument("--reference", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--emulator", default="", help="what runs a program of the target (qemu-user), split at spaces")
parser.add_argument("--brief", action="store_true", help="the statistical cases with fewer errors and frames")
parser.add_argument("--keep", action="store_true", help="keep the folders of passing cases too")
args = parser.parse_args()

TARGET = Target(args.target, args.wine_run, args.emulator)
# --brief (under qemu-user and the sanitizers, where a frame costs tens of times
# what it costs natively): the statistical cases stop at fewer errors and frames.
# Their checks stay the same; every decoder's output is the models' bit for bit on
# every processor (the decoder suites), so its statistics are the same as natively.
BRIEF = args.brief
WINDOWS = TARGET.windows
LIBRARY = TARGET.library_file("viterbi")
REFERENCE = TARGET.library_file("viterbi_vesk")
PROGRAM = os.path.basename(args.curve)
DECODERS = ["reference", "under_test", "under_test_precise", "unquantised"]
HEADER = ["ebn0_db", "decoder", "frames", "bit_errors", "frame_errors", "ber", "fer", "mbit_per_s",
          "ber_low", "ber_high", "fer_low", "fer_high"]
Z975 = 1.959963984540054
BENCHMARK_BER = "BER 485/3072000 (  0.000158) FER 111/1000 (     0.111)"
SVG = "{http://www.w3.org/2000/svg}"


class Failure(Exception):
    pass


def expect(condition, text):
    if not condition:
        raise Failure(text)


def place(folder, libraries=(LIBRARY, REFERENCE)):
    shutil.copy2(args.curve, folder)
    sources = {LIBRARY: args.library, REFERENCE: args.reference}
    for name in libraries:
        shutil.copy2(sources[name], os.path.join(folder, name))


def run(folder, arguments, libraries=(LIBRARY, REFERENCE), redirect=None, timeout=None, **popen):
    place(folder, libraries)
    code, out, err = TARGET.run(PROGRAM, arguments, cwd=folder, redirect=redirect, timeout=timeout, **popen)
    return code, TARGET.text(out), TARGET.text(err)


# --- Arguments ------------------------------------------------------------------------

PROTECTION_FORMS = ("the forms are uep-N (row N 0 to 63), eep-LA-S and eep-LB-S (level L 1 to 4, size S in CU, "
                    "e.g. eep-3A-48) and fic-M (mode M 1 to 4)")
BAD = [
    (["--frobnicate"], "unknown option '--frobnicate'; --help lists the options"),
    (["--from"], "--from needs a value"),
    (["--from", "abc"], "--from: 'abc' is not a number of dB"),
    (["--from", "4", "--to", "2"], "--from 4 dB is above --to 2 dB"),
    (["--to", "-1"], "--from 0 dB is above --to -1 dB"),
    (["--step", "0"], "--step must be above 0 dB, not 0"),
    (["--step", "-0.5"], "--step must be above 0 dB, not -0.5"),
    (["--bits", "9217"], "--bits: '9217' is not a frame size from 1 to 9216 bits"),
    (["--bits", "0"], "--bits: '0' is not a frame size from 1 to 9216 bits"),
    (["--errors", "0"], "--errors: '0' is not a whole number from 1 to 10^12"),
    (["--frames", "1.5"], "--frames: '1.5' is not a whole number from 1 to 10^12"),
    (["--seed", "4294967296"], "--seed: '4294967296' is not a whole number from 0 to 4294967295"),
    (["--puncture", ""], "--puncture: the pattern is empty"),
    (["--puncture", "111"], "--puncture: '111' is not a multiple of 4 long (4 code bits a step)"),
    (["--puncture", "0000"], "--puncture: '0000' keeps no bit"),
    (["--puncture", "11x1"], "--puncture: '11x1' holds 'x'; a pattern is made of 0 and 1"),
    (["--csv", ""], "--csv needs a file name"),
    # The bounds --help states: -20 to 60 dB, at most 1000 points, finite numbers.
    (["--from", "1e308", "--to", "1e308"], "--from 1e+308 dB is outside -20 to 60 dB"),
    (["--from", "-20.5"], "--from -20.5 dB is outside -20 to 60 dB"),
    (["--to", "60.01"], "--to 60.01 dB is outside -20 to 60 dB"),
    (["--from", "inf"], "--from: 'inf' is not a number of dB"),
    (["--to", "nan"], "--to: 'nan' is not a number of dB"),
    (["--step", "1e-9"], "--step 1e-09 dB from 0 to 6 dB gives more than 1000 points"),
    (["--step", "1e-300"], "--step 1e-300 dB from 0 to 6 dB gives more than 1000 points"),
    (["--from", "-20", "--to", "60", "--step", "0.08"], "--step 0.08 dB from -20 to 60 dB gives more than 1000 points"),
    (["--csv", "a.csv", "--svg", "a.csv"], "--csv a.csv and --svg a.csv are the same file"),
    # DAB protection profiles: the forms, the sizes of a level, deconvolve's limit, and
    # the options that would contradict the profile.
    (["--protection", "uep-64"], "--protection: 'uep-64' is no profile; " + PROTECTION_FORMS),
    (["--protection", "eep-3C-48"], "--protection: 'eep-3C-48' is no profile; " + PROTECTION_FORMS),
    (["--protection", "fic-5"], "--protection: 'fic-5' is no profile; " + PROTECTION_FORMS),
    (["--protection", "EEP-3A-48"], "--protection: 'EEP-3A-48' is no profile; " + PROTECTION_FORMS),
    (["--protection", "eep-3A-50"], "--protection: eep-3A-50: level 3-A has sizes of 6 to 864 CU in steps of 6"),
    (["--protection", "eep-4B-870"], "--protection: eep-4B-870: level 4-B has sizes of 15 to 855 CU in steps of 15"),
    (["--protection", "eep-1A-588"], "--protection: eep-1A-588 has 9408-bit frames; deconvolve decodes at most 9216"),
    (["--protection", "uep-35", "--bits", "3072"],
     "--protection uep-35 sets the frame and its puncturing: not with --bits"),
    (["--puncture", "1100", "--protection", "fic-1"],
     "--protection fic-1 sets the frame and its puncturing: not with --puncture"),
]
MISSING = [
    ((REFERENCE,), "cannot load the library under test %s" % LIBRARY),
    ((LIBRARY,), "cannot load the reference library %s" % REFERENCE),
    ((), "cannot load the library under test %s" % LIBRARY),
]


def check_failure(folder, arguments, libraries, message, status):
    before = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    # At once: a program that works on the arguments first fails here.
    code, out, err = run(folder, ["--frames", "10"] + arguments, libraries, timeout=time_allowed(30))
    expect(code == status, "exit status %d, expected %d" % (code, status))
    if status == 2:
        # A library that cannot be bound: the message, then the loader's reason (on
        # Linux dlerror's words, which name the file; on Windows ERROR_MOD_NOT_FOUND).
        missing = message.split()[-1]
        reason = r"error 126(: .*\S)?" if TARGET.windows else r".*%s.*" % re.escape(missing)
        expect(re.fullmatch(r"viterbi_curve: %s: %s\n" % (re.escape(message), reason), err),
               "standard error %r, expected %r and the loader's reason" % (err, message))
    else:
        expect(err == "viterbi_curve: %s\n" % message, "standard error %r, expected %r" % (err, message))
    expect(out == "", "standard output %r" % out)
    names = set(os.listdir(folder)) - set(before) - {PROGRAM, LIBRARY, REFERENCE}
    expect(not names, "files written: %r" % sorted(names))


def argument_cases():
    cases = []
    for arguments, message in BAD:
        cases.append(("bad %s" % " ".join(arguments or ["(none)"]),
                      lambda folder, a=arguments, m=message: check_failure(folder, a, (LIBRARY, REFERENCE), m, 1)))
    for libraries, message in MISSING:
        cases.append(("only %s" % (", ".join(libraries) or "no library"),
                      lambda folder, l=libraries, m=message: check_failure(folder, [], l, m, 2)))
    cases.append(("unwritable csv", lambda folder: check_failure(
        folder, ["--csv", "missing_folder/x.csv"], (LIBRARY, REFERENCE), "cannot write missing_folder/x.csv", 3)))
    cases.append(("help", check_help))
    return cases


def check_help(folder):
    code, out, err = run(folder, ["--from", "9", "--help"])
    expect(code == 0 and err == "", "exit status %d, standard error %r" % (code, err))
    for option, default in [("--from DB", "0"), ("--to DB", "6"), ("--step DB", "0.5"), ("--errors N", "100"),
                            ("--frames M", "20000"), ("--bits N", "3072"), ("--puncture PATTERN", "all sent"),
                            ("--seed S", "0"), ("--csv FILE", "curve.csv"), ("--svg FILE", "curve.svg")]:
        expect(re.search(r"^  %s .*\(default %s" % (re.escape(option), re.escape(default)), out, re.M),
               "help lacks %s with its default %s" % (option, default))
    expect("--help" in out, "help lacks --help")
    expect(sorted(os.listdir(folder)) == sorted([PROGRAM, LIBRARY, REFERENCE]), "help wrote a file")


# --- Files ----------------------------------------------------------------------------

SHORT = ["--from", "1", "--to", "1", "--frames", "20"]
EARLIER = {"a.csv": b"earlier,results\n1,2\n", "a.svg": b"<svg>earlier plot</svg>\n"}


def write_earlier(folder):
    for name, data in EARLIER.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def folder_state(folder):
    """Every entry of the folder but the program and the libraries: its bytes, or its
    kind for what is no regular file."""
    state = {}
    for name in sorted(os.listdir(folder)):
        if name in (PROGRAM, LIBRARY, REFERENCE):
            continue
        path = os.path.join(folder, name)
        mode = os.lstat(path).st_mode
        if stat.S_ISCHR(mode):
            state[name] = "character device %d,%d" % (os.major(os.lstat(path).st_rdev), os.minor(os.lstat(path).st_rdev))
        elif stat.S_ISREG(mode):
            with open(path, "rb") as f:
                state[name] = f.read()
        else:
            state[name] = "mode %o" % mode
    return state


def make_device(folder, name, minor):
    """A character device of the memory driver (minor 3: null, 7: full) made here, so
    that the system's own nodes are never at stake."""
    path = os.path.join(folder, name)
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
    return path


def expect_files(folder, wanted, what):
    state = folder_state(folder)
    expect(state == wanted, "%s: the folder holds %r, expected %r" % (what, {k: (v if len(v) < 80 else v[:80])
                                                                          for k, v in state.items()}, wanted))


def check_device_as_csv(folder, minor, status):
    make_device(folder, "device", minor)
    code, out, err = run(folder, SHORT + ["--csv", "device", "--svg", "b.svg"])
    expect(code == status, "exit status %d, expected %d\n%s" % (code, status, err))
    expect(folder_state(folder)["device"] == "character device 1,%d" % minor, "the device node is gone")
    if status == 0:
        expect(folder_state(folder)["b.svg"].startswith(b"<?xml"), "no plot written beside the device")
    else:
        expect("b.svg" not in folder_state(folder), "a plot written although the table failed")
        expect(err.endswith("viterbi_curve: writing device or b.svg failed\n"), "standard error %r" % err)


def check_failed_run_keeps_files(folder, arguments, status, message):
    write_earlier(folder)
    extra = {}
    if "full" in arguments:
        make_device(folder, "full", 7)
        extra["full"] = "character device 1,7"
    code, out, err = run(folder, SHORT + arguments)
    expect(code == status, "exit status %d, expected %d\n%s" % (code, status, err))
    expect(err.endswith(message + "\n"), "standard error %r, expected it to end in %r" % (err, message))
    expect_files(folder, dict(EARLIER, **extra), "after the failed run")


def check_interrupted_run_keeps_files(folder, signal_number):
    write_earlier(folder)
    place(folder)
    arguments = ["--from", "0", "--to", "1", "--errors", "1000000", "--frames", "1000000",
                 "--csv", "a.csv", "--svg", "a.svg"]
    process = TARGET.start(PROGRAM, arguments, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # The sweep has begun once the first point's progress is shown.
        seen = b""
        while b"point 1/" not in seen:
            chunk = process.stderr.read1(256)
            expect(chunk, "the program ended before its first point: %r" % seen)
            seen += chunk
        pid = TARGET.program_process(process, folder, PROGRAM)
        expect(pid is not None, "no process of the program found")
        os.kill(pid, signal_number)
        try:
            process.wait(timeout=time_allowed(30))
        except subprocess.TimeoutExpired:
            raise Failure("deadline passed: the program still ran %g s after the signal" % time_allowed(30))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stderr.close()
    # Under Wine: STATUS_CONTROL_C_EXIT, as Wine hands its low byte on.
    wanted = 0x3A if WINDOWS else -signal_number
    expect(process.returncode == wanted, "exit status %d, expected %d" % (process.returncode, wanted))
    expect_files(folder, EARLIER, "after the interrupted run")


def check_reader_exits(folder):
    """The reader of standard output goes away after the header, as `| head -1`
    does, while the table is still to come (the pipe has room for the header
    only). Natively SIGPIPE ends the program, with its status, once the new files
    are gone: the earlier results stay. Windows has no SIGPIPE: the writes fail,
    the files are written and the status says that standard output was not."""
    write_earlier(folder)
    place(folder)
    read_end, write_end = pipe_with_room(256)
    try:
        process = TARGET.start(PROGRAM, SHORT + ["--csv", "a.csv", "--svg", "a.svg"], cwd=folder, stdout=write_end,
                               stderr=subprocess.PIPE)
        os.close(write_end)
        write_end = None
        seen = b""
        while b"point 1/" not in seen:
            chunk = process.stderr.read1(256)
            expect(chunk, "the program ended before its first point: %r" % seen)
            seen += chunk
        os.close(read_end)
        read_end = None
        err = TARGET.text(seen + process.stderr.read())
        process.wait(timeout=time_allowed(60))
    finally:
        for end in (read_end, write_end):
            if end is not None:
                os.close(end)
    if WINDOWS:
        expect(process.returncode == 3, "exit status %d, expected 3\n%s" % (process.returncode, err))
        expect(err.endswith("viterbi_curve: standard output could not be written\n"), "standard error %r" % err)
        state = folder_state(folder)
        expect(sorted(state) == ["a.csv", "a.svg"], "the folder holds %r" % sorted(state))
        expect(state["a.csv"].startswith(",".join(HEADER).encode()) and state["a.svg"].startswith(b"<?xml"),
               "the new results are not whole: %r" % state)
    else:
        expect(process.returncode == -signal.SIGPIPE, "exit status %d, expected %d\n%s"
               % (process.returncode, -signal.SIGPIPE, err))
        expect_files(folder, EARLIER, "after the reader went away")


def check_replaced_mode(folder, mode, owner=None):
    """A replaced result keeps the earlier file's mode (and owner and group, which
    root may give away)."""
    write_earlier(folder)
    path = os.path.join(folder, "a.csv")
    os.chmod(path, mode)
    if owner:
        os.chown(path, *owner)
    code, out, err = run(folder, SHORT + ["--csv", "a.csv", "--svg", "a.svg"])
    expect(code == 0, "exit status %d\n%s" % (code, err))
    entry = os.stat(path)
    expect(stat.S_IMODE(entry.st_mode) == mode, "mode %o, expected %o" % (stat.S_IMODE(entry.st_mode), mode))
    if owner:
        expect((entry.st_uid, entry.st_gid) == owner, "owner %d:%d, expected %d:%d"
               % ((entry.st_uid, entry.st_gid) + owner))
    with open(path, "rb") as f:
        expect(f.read().startswith(",".join(HEADER).encode()), "a.csv holds no new results")


def check_new_file_mode(folder, mask, mode):
    """A new result gets 0666 less the umask the program was started with."""
    code, out, err = run(folder, SHORT + ["--csv", "new.csv", "--svg", "new.svg"], preexec_fn=lambda: os.umask(mask))
    expect(code == 0, "exit status %d\n%s" % (code, err))
    for name in ("new.csv", "new.svg"):
        found = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
        expect(found == mode, "%s: mode %o under umask %03o, expected %o" % (name, found, mask, mode))


def check_long_path(folder):
    """--csv deeper than 260 characters, the limit of Windows' ...A calls."""
    deep = os.path.join(folder, *["d" * 60] * 5)
    os.makedirs(deep)
    target = os.path.join(deep, "a.csv")
    given = "Z:" + target.replace("/", "\\") if WINDOWS else target
    expect(len(given) > 300, "a path of %d characters" % len(given))
    code, out, err = run(folder, SHORT + ["--csv", given, "--svg", "b.svg"])
    expect(code == 0, "exit status %d\n%s" % (code, err))
    expect(os.listdir(deep) == ["a.csv"], "the deep folder holds %r" % os.listdir(deep))
    with open(target, "rb") as f:
        expect(f.read().startswith(",".join(HEADER).encode()), "a.csv holds no results")


def check_same_file_twice(folder, csv_name, svg_name, prepare=None):
    if prepare:
        prepare(folder)
    before = folder_state(folder)
    code, out, err = run(folder, SHORT + ["--csv", csv_name, "--svg", svg_name])
    expect(code == 1, "exit status %d, expected 1" % code)
    expect(err == "viterbi_curve: --csv %s and --svg %s are the same file\n" % (csv_name, svg_name),
           "standard error %r" % err)
    expect(out == "", "standard output %r" % out)
    expect_files(folder, before, "after the refusal")


def check_closed_output(folder):
    code, out, err = run(folder, SHORT, redirect=">&-")
    # Natively the program opens the null device in its place. Under Wine the program
    # has a standard output handle whose writes fail, and says so.
    expect(code == (3 if WINDOWS else 0), "exit status %d\n%s" % (code, err))
    with open(os.path.join(folder, "curve.csv"), "rb") as f:
        head = f.readline().decode("latin-1").rstrip("\r\n")
    expect(head == ",".join(HEADER), "the CSV starts with %r" % head)


def check_full_output(folder):
    code, out, err = run(folder, SHORT, redirect=">/dev/full")
    expect(code == 3, "exit status %d, expected 3" % code)
    expect(err.endswith("viterbi_curve: standard output could not be written\n"), "standard error %r" % err)


def check_standard_output_as_csv(folder):
    """/dev/stdout (a pipe here) is written in place: the table comes out on standard
    output after the console's, and nothing is renamed or left in the folder."""
    code, out, err = run(folder, SHORT + ["--csv", "/dev/stdout", "--svg", "b.svg"])
    expect(code == 0, "exit status %d\n%s" % (code, err))
    expect("\n" + ",".join(HEADER) + "\n" in out, "no CSV on standard output:\n" + out)
    expect(sorted(folder_state(folder)) == ["b.svg"], "the folder holds %r" % sorted(folder_state(folder)))


def link_to_a(folder):
    with open(os.path.join(folder, "a.csv"), "wb") as f:
        f.write(b"x\n")
    os.symlink("a.csv", os.path.join(folder, "link.svg"))


def file_cases():
    cases = [
        ("failed run: --svg in a missing folder", lambda folder: check_failed_run_keeps_files(
            folder, ["--csv", "a.csv", "--svg", "missing/a.svg"], 3, "viterbi_curve: cannot write missing/a.svg")),
        ("interrupted run: SIGINT", lambda folder: check_interrupted_run_keeps_files(folder, signal.SIGINT)),
        ("same file: a.csv and ./a.csv", lambda folder: check_same_file_twice(folder, "a.csv", "./a.csv")),
        ("same file: a new one by two names", lambda folder: check_same_file_twice(folder, "n.csv", "../%s/n.csv"
                                                                                   % os.path.basename(folder))),
        ("closed standard output", check_closed_output),
        ("full standard output", check_full_output),
        ("reader of standard output exits", check_reader_exits),
        ("--csv beyond 260 characters", check_long_path),
    ]
    if not WINDOWS:
        # Under Wine SIGTERM ends a program as TerminateProcess does, which no Windows
        # program can catch; SIGINT arrives as the console's Ctrl-C event.
        cases.append(("interrupted run: SIGTERM", lambda folder: check_interrupted_run_keeps_files(
            folder, signal.SIGTERM)))
        cases.append(("interrupted run: SIGHUP", lambda folder: check_interrupted_run_keeps_files(
            folder, signal.SIGHUP)))
        cases.append(("same file: a link to it", lambda folder: check_same_file_twice(
            folder, "a.csv", "link.svg", link_to_a)))
        cases.append(("/dev/stdout as --csv", check_standard_output_as_csv))
        for mode in (0o600, 0o640, 0o444, 0o751):
            cases.append(("replaced file keeps mode %o" % mode, lambda folder, m=mode: check_replaced_mode(folder, m)))
        for mask, mode in ((0o022, 0o644), (0o077, 0o600), (0o007, 0o660), (0, 0o666)):
            cases.append(("new file under umask %03o" % mask,
                          lambda folder, u=mask, m=mode: check_new_file_mode(folder, u, m)))
    if os.geteuid() == 0:  # mknod needs root
        cases += [
            ("device node (full) as --csv", lambda folder: check_device_as_csv(folder, 7, 3)),
            ("device node (null) as --csv", lambda folder: check_device_as_csv(folder, 3, 0)),
            ("failed run: --svg a full device", lambda folder: check_failed_run_keeps_files(
                folder, ["--csv", "a.csv", "--svg", "full"], 3, "viterbi_curve: writing a.csv or full failed")),
        ]
        if not WINDOWS:  # chown needs root
            cases.append(("replaced file keeps owner and group", lambda folder: check_replaced_mode(
                folder, 0o640, (1234, 1235))))
    return cases


# --- Sweeps ---------------------------------------------------------------------------


def wilson(count, trials):
    """Wilson's score interval, 95 %."""
    n, p, z2 = trials, count / trials, Z975 * Z975
    centre = (p + z2 / (2 * n)) / (1 + z2 / n)
    half = Z975 / (1 + z2 / n) * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n))
    return (0.0 if count == 0 else centre - half), (1.0 if count == trials else centre + half)


def close(a, b):
    return abs(a - b) <= 2e-5 * max(abs(a), abs(b)) + 1e-300


def check_intervals(row, bits):
    """The FER interval is Wilson's over frames; the BER interval holds Wilson's over
    bits (bit errors come in bursts, so it may only be wider); both hold the point."""
    frames, bit_errors, frame_errors = int(row[2]), int(row[3]), int(row[4])
    ber, fer, ber_low, ber_high, fer_low, fer_high = (float(v) for v in row[5:7] + row[8:12])
    what = "%s at %s dB" % (row[1], row[0])
    low, high = wilson(frame_errors, frames)
    expect(close(fer_low, low) and close(fer_high, high), "%s: FER interval %g..%g, Wilson's %g..%g"
           % (what, fer_low, fer_high, low, high))
    low, high = wilson(bit_errors, frames * bits)
    expect(ber_low <= low * (1 + 2e-5) and ber_high >= high * (1 - 2e-5), "%s: BER interval %g..%g narrower than "
           "Wilson's over bits %g..%g" % (what, ber_low, ber_high, low, high))
    expect(ber_low <= ber <= ber_high and fer_low <= fer <= fer_high, "%s: a rate outside its interval" % what)


def sweep(folder, arguments, bits=None):
    code, out, err = run(folder, arguments)
    if bits is None:
        bits = int(arguments[arguments.index("--bits") + 1]) if "--bits" in arguments else 3072
    expect(code == 0, "exit status %d\n%s%s" % (code, out, err))
    with open(os.path.join(folder, "curve.csv"), newline="") as f:
        rows = list(csv.reader(f))
    expect(rows[0] == HEADER, "CSV header %r" % rows[0])
    points = {}
    order = []
    for row in rows[1:]:
        expect(len(row) == len(HEADER), "CSV row %r" % row)
        db = float(row[0])
        if db not in points:
            order.append(db)
            points[db] = {}
        points[db][row[1]] = row
    for db in order:
        expect(list(points[db]) == DECODERS + ["uncoded_bpsk"], "decoders at %g dB: %r" % (db, list(points[db])))
        theory = points[db]["uncoded_bpsk"]
        expect(theory[2:5] == ["", "", ""] and theory[6:] == [""] * 6, "theory row %r" % theory)
        for d in DECODERS:
            check_intervals(points[db][d], bits)
        expected = 0.5 * math.erfc(math.sqrt(10 ** (db / 10)))
        expect(abs(float(theory[5]) - expected) <= 1e-5 * expected, "theory %s at %g dB" % (theory[5], db))
    # Progress: one line a point, on standard error.
    expect(len(re.findall(r"^point \d+/\d+, ", err, re.M)) == len(order), "progress lines:\n" + err)
    return out, order, points


def counts(points, db, decoder):
    row = points[db][decoder]
    return int(row[2]), int(row[3]), int(row[4]), float(row[5]), float(row[6]), float(row[7])


def check_svg(folder, order, points, bits):
    tree = ElementTree.parse(os.path.join(folder, "curve.svg"))
    panels = {g.get("data-panel"): g for g in tree.iter(SVG + "g") if g.get("class") == "panel"}
    expect(sorted(panels) == ["ber", "fer"], "panels %r" % sorted(panels))
    paths = [p for p in tree.iter(SVG + "path") if p.get("class") == "curve"]
    expected_curves = [("ber", d) for d in DECODERS + ["uncoded_bpsk"]] + [("fer", d) for d in DECODERS]
    found = [(p.get("data-panel"), p.get("data-decoder")) for p in paths]
    expect(sorted(found) == sorted(expected_curves), "paths %r" % found)
    for panel_name, g in panels.items():
        area = [e for e in g.iter(SVG + "rect") if e.get("class") == "plot-area"][0]
        x0, y0 = float(area.get("x")), float(area.get("y"))
        w, h = float(area.get("width")), float(area.get("height"))
        xmin, xmax = float(g.get("data-x-min")), float(g.get("data-x-max"))
        lmin, lmax = float(g.get("data-log-min")), float(g.get("data-log-max"))
        def drawn_y(value):
            return y0 + (lmax - math.log10(value)) / (lmax - lmin) * h

        # A bar for every point with errors, from its interval's low (or the bottom) to
        # its high; an upper-bound marker at the high of one without.
        column = {"ber": (5, 8, 9), "fer": (6, 10, 11)}[panel_name]
        bars = {(e.get("data-decoder"), float(e.get("data-ebn0"))): e for e in g.iter(SVG + "path")
                if e.get("class") == "error-bar"}
        bounds = {(e.get("data-decoder"), float(e.get("data-ebn0"))): e for e in g.iter(SVG + "polygon")
                  if e.get("class") == "upper-bound"}
        for db in order:
            for decoder in DECODERS:
                row = points[db][decoder]
                value, low, high = (float(row[k]) for k in column)
                key = (decoder, db)
                if value > 0:
                    expect(key in bars and key not in bounds, "%s %s at %g dB: no error bar" % (panel_name, decoder, db))
                    expect(close(float(bars[key].get("data-low")), low) and
                           close(float(bars[key].get("data-high")), high), "%s %s at %g dB: bar %s..%s, CSV %g..%g"
                           % (panel_name, decoder, db, bars[key].get("data-low"), bars[key].get("data-high"), low, high))
                    ys = [float(y) for y in re.findall(r",(-?[\d.]+)", bars[key].get("d"))]
                    expect(abs(min(ys) - drawn_y(high)) < 0.05, "%s %s at %g dB: bar top at %g, not %g"
                           % (panel_name, decoder, db, min(ys), drawn_y(high)))
                else:
                    expect(key in bounds and key not in bars, "%s %s at %g dB: no upper bound drawn"
                           % (panel_name, decoder, db))
                    expect(close(float(bounds[key].get("data-high")), high) and
                           abs(float(bounds[key].get("data-y")) - drawn_y(high)) < 0.05,
                           "%s %s at %g dB: bound drawn for %s" % (panel_name, decoder, db, bounds[key].get("data-high")))
        for path in g.iter(SVG + "path"):
            if path.get("class") != "curve":
                continue
            decoder = path.get("data-decoder")
            coordinates = re.findall(r"([ML])(-?[\d.]+),(-?[\d.]+)", path.get("d"))
            expect([c[0] for c in coordinates] == (["M"] + ["L"] * (len(coordinates) - 1) if coordinates else []),
                   "path %s" % decoder)
            drawn = [(xmin + (float(x) - x0) / w * (xmax - xmin), 10 ** (lmax - (float(y) - y0) / h * (lmax - lmin)))
                     for _, x, y in coordinates]
            if decoder == "uncoded_bpsk":
                wanted = [(db, float(points[db][decoder][5])) for db in order if float(points[db][decoder][5]) > 0]
            else:
                column = 5 if panel_name == "ber" else 6
                wanted = [(db, float(points[db][decoder][column])) for db in order
                          if float(points[db][decoder][column]) > 0]
            expect(len(drawn) == len(wanted), "%s %s: %d points drawn, %d in the CSV"
                   % (panel_name, decoder, len(drawn), len(wanted)))
            for (x, y), (db, value) in zip(drawn, wanted):
                expect(abs(x - db) < 0.01 and abs(math.log10(y / value)) < 0.01,
                       "%s %s: point (%g, %g) drawn for (%g, %g)" % (panel_name, decoder, x, y, db, value))


def check_short_sweep(folder):
    bits = 768
    limit = 1000 if BRIEF else 3000
    out, order, points = sweep(folder, ["--from", "1", "--to", "4", "--step", "1", "--errors", "40",
                                        "--frames", str(limit), "--bits", str(bits), "--seed", "11"])
    expect(order == [1, 2, 3, 4], "points %r" % order)
    for db in order:
        frames = [counts(points, db, d)[0] for d in DECODERS]
        expect(len(set(frames)) == 1, "frames differ at %g dB: %r" % (db, frames))
        for d in DECODERS:
            n, be, fe, ber, fer, speed = counts(points, db, d)
            expect(abs(ber - be / (n * bits)) <= 1e-5 * ber and abs(fer - fe / n) <= 1e-5 * fer,
                   "rates of %s at %g dB" % (d, db))
            expect(speed > 0, "speed of %s at %g dB" % (d, db))
            # The rule: every decoder at the error target, or the frame limit.
            expect(n == limit or min(counts(points, db, e)[2] for e in DECODERS) == 40, "stop rule at %g dB" % db)
        # Our library decodes bit for bit as the reference does.
        expect(points[db]["reference"][2:5] == points[db]["under_test"][2:5], "libraries differ at %g dB" % db)
    for d in DECODERS:
        bers = [counts(points, db, d)[3] for db in order]
        expect(all(a > b for a, b in zip(bers, bers[1:])), "%s BER does not fall: %r" % (d, bers))
    check_unquantised_not_worse(points, order)
    check_svg(folder, order, points, bits)
    # Each point draws frames of its own: the 3 dB point alone is the same point.
    again, again_order, again_points = sweep(folder, ["--from", "3", "--to", "3", "--errors", "40", "--frames", str(limit),
                                                     "--bits", str(bits), "--seed", "11"])
    expect(again_points[3.0]["reference"][2:5] == points[3.0]["reference"][2:5], "the 3 dB point differs alone: "
           "%r, in the sweep %r" % (again_points[3.0]["reference"][2:5], points[3.0]["reference"][2:5]))
    expect("Wrote curve.csv and curve.svg." in out, "closing line missing:\n" + out)


def check_unquantised_not_worse(points, order):
    """Errors come in bursts, one per frame error: the bit-error count's standard error is
    about sqrt(burst * count). The decoders see the same frames; three standard errors
    of the difference are allowed."""
    for db in order:
        _, unquantised, unquantised_frames, _, _, _ = counts(points, db, "unquantised")
        for d in ("reference", "under_test", "under_test_precise"):
            _, quantised, quantised_frames, _, _, _ = counts(points, db, d)
            frames = max(1, unquantised_frames + quantised_frames)
            burst = max(1.0, (unquantised + quantised) / frames)
            allowed = 3 * math.sqrt(burst * (unquantised + quantised)) + burst
            expect(unquantised - quantised <= allowed, "unquantised %d bit errors, %s %d at %g dB"
                   % (unquantised, d, quantised, db))


def check_benchmark_line(folder):
    out, order, points = sweep(folder, ["--from", "3", "--to", "3", "--errors", "5"])
    for d in ("reference", "under_test"):
        expect(re.search(r"^%-12s %s$" % (d, re.escape(BENCHMARK_BER)), out, re.M),
               "no benchmark line %r for %s:\n%s" % (BENCHMARK_BER, d, out))
    expect(counts(points, 3.0, "reference")[0] == 1000, "the point runs the benchmark's 1000 frames")


def check_noiseless(folder, pattern, rate, bits, points=("--from", "25", "--to", "30", "--step", "5")):
    arguments = list(points) + ["--frames", "150", "--bits", str(bits)]
    if pattern:
        arguments += ["--puncture", pattern]
    out, order, points = sweep(folder, arguments)
    expect(", %s, seed 0," % rate in out.splitlines()[0], "header line %r, expected %s" % (out.splitlines()[0], rate))
    for db in order:
        for d in DECODERS:
            n, be, fe, _, _, _ = counts(points, db, d)
            expect(n == 150 and be == 0 and fe == 0, "%s at %g dB: %d frames, %d bit errors" % (d, db, n, be))
    check_svg(folder, order, points, bits)


def check_precise_agrees(folder, pattern, db, protection=None):
    """deconvolvePrecise against the unquantised decoder on the same frames: at most 5
    percent more frame errors, beyond chance. The decoders see the same frames, so the
    difference of their frame-error counts is the difference of the frames only one
    of them gets wrong; its standard deviation under equal decoders is at most the
    square root of their sum. Four of those are allowed besides the 5 percent, which
    a decoder as good as the bar fails by chance about once in 30000 (and the seeds
    are fixed, so the outcome is the same on every run). It is also never worse than
    the reference beyond the same allowance. With a DAB profile (`protection`) the
    precise decoder is dabDecode's, and the two libraries' deconvolve decode the
    profile's frames bit for bit alike."""
    errors = 100 if BRIEF else 300
    arguments = ["--from", str(db), "--to", str(db), "--errors", str(errors), "--frames", "6000", "--seed", "5"]
    if protection:
        arguments += ["--protection", protection]
    else:
        arguments += ["--bits", "3072"] + (["--puncture", pattern] if pattern else [])
    out, order, points = sweep(folder, arguments, PROFILES[protection][0] if protection else None)
    if protection:
        expect(points[db]["reference"][2:5] == points[db]["under_test"][2:5], "libraries differ at %g dB" % db)
    precise = counts(points, db, "under_test_precise")[2]
    unquantised = counts(points, db, "unquantised")[2]
    reference = counts(points, db, "reference")[2]
    expect(min(precise, unquantised) >= 100, "too few frame errors at %g dB: %d, %d" % (db, precise, unquantised))
    allowed = 0.05 * unquantised + 4 * math.sqrt(precise + unquantised)
    expect(precise - unquantised <= allowed, "precise %d frame errors, unquantised %d at %g dB (%s)"
           % (precise, unquantised, db, protection or pattern))
    expect(precise - reference <= 4 * math.sqrt(precise + reference), "precise %d frame errors, reference %d"
           % (precise, reference))


# The profiles' frame bits and the code bits they send, apart from the library.
PROFILES = {"fic-1": (768, 2304), "fic-3": (1024, 3072), "eep-3A-48": (1536, 3072), "eep-1B-27": (768, 1728),
            "uep-35": (3072, 6140), "uep-0": (768, 1024)}


def check_protection_noiseless(folder, name):
    """Noiseless frames of a profile come back exactly through every decoder, dabDecode
    among them, at the profile's rate, which the header line and the plot's title name."""
    bits, sent = PROFILES[name]
    out, order, points = sweep(folder, ["--from", "25", "--to", "30", "--step", "5", "--frames", "150",
                                        "--protection", name], bits)
    described = "%d-bit frames, protection %s, %d code bits, rate %.3f, seed 0," % (bits, name, sent, bits / sent)
    expect(described in out.splitlines()[0], "header line %r, expected %r" % (out.splitlines()[0], described))
    for db in order:
        for d in DECODERS:
            n, be, fe, _, _, _ = counts(points, db, d)
            expect(n == 150 and be == 0 and fe == 0, "%s at %g dB: %d frames, %d bit errors" % (d, db, n, be))
    check_svg(folder, order, points, bits)
    with open(os.path.join(folder, "curve.svg"), encoding="utf-8") as f:
        expect("protection %s, %d code bits" % (name, sent) in f.read(), "the plot's title does not name %s" % name)


def sweep_cases():
    return [
        ("protection fic-1 noiseless", lambda folder: check_protection_noiseless(folder, "fic-1")),
        ("protection fic-3 noiseless", lambda folder: check_protection_noiseless(folder, "fic-3")),
        ("protection eep-3A-48 noiseless", lambda folder: check_protection_noiseless(folder, "eep-3A-48")),
        ("protection eep-1B-27 noiseless", lambda folder: check_protection_noiseless(folder, "eep-1B-27")),
        ("protection uep-0 noiseless", lambda folder: check_protection_noiseless(folder, "uep-0")),
        ("protection uep-35 at 4 dB", lambda folder: check_precise_agrees(folder, None, 4.0, "uep-35")),
        ("short sweep", check_short_sweep),
        ("benchmark line", check_benchmark_line),
        ("noiseless", lambda folder: check_noiseless(folder, None, "rate 1/4", 3072)),
        ("noiseless 1110", lambda folder: check_noiseless(folder, "1110", "punctured 1110, rate 1/3", 1000)),
        ("noiseless 11001000", lambda folder: check_noiseless(folder, "11001000", "punctured 11001000, rate 2/3", 77)),
        ("noiseless 1100", lambda folder: check_noiseless(folder, "1100", "punctured 1100, rate 1/2", 3072)),
        ("noiseless 110010001000",
         lambda folder: check_noiseless(folder, "110010001000", "punctured 110010001000, rate 3/4", 3072)),
        ("precise agrees, rate 1/4", lambda folder: check_precise_agrees(folder, None, 3.0)),
        ("precise agrees, rate 1/2", lambda folder: check_precise_agrees(folder, "1100", 3.0)),
        ("precise agrees, rate 3/4", lambda folder: check_precise_agrees(folder, "110010001000", 4.5)),
        ("top of the range", lambda folder: check_noiseless(folder, None, "rate 1/4", 3072, ["--from", "60", "--to", "60"])),
        ("top of the range 11001000", lambda folder: check_noiseless(folder, "11001000", "punctured 11001000, rate 2/3",
                                                                     500, ["--from", "59", "--to", "60", "--step", "1"])),
    ]


def attempt(case):
    name, check = case
    folder = tempfile.mkdtemp(prefix="vc-")
    start = time.monotonic()
    try:
        check(folder)
    except Exception as error:  # a broken case is a failure, not a crash of the harness
        return name, "%s: %s" % (type(error).__name__, error), folder, time.monotonic() - start
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return name, None, folder, time.monotonic() - start


def main():
    cases = []
    if args.group in ("arguments", "all"):
        cases += argument_cases()
    if args.group in ("files", "all"):
        cases += file_cases()
    if args.group in ("sweep", "all"):
        cases += sweep_cases()
    failures = 0
    # Wine takes seconds to start a program: the cases run side by side.
    with concurrent.futures.ThreadPoolExecutor(case_workers()) as pool:
        for name, problem, folder, seconds in pool.map(attempt, cases):
            if problem:
                failures += 1
                print("FAIL %s (kept in %s, %.1f s)\n  %s" % (name, folder, seconds, problem.replace("\n", "\n  ")))
            else:
                print("ok   %s (%.1f s)" % (name, seconds))
            sys.stdout.flush()
    print("%d of %d cases passed (%s, %s)" % (len(cases) - failures, len(cases), args.target, args.group))
    return 1 if failures else 0


sys.exit(main())
