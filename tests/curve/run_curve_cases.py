#!/usr/bin/env python3
"""End-to-end runs of viterbi_curve, for the Linux build or the Windows build under Wine.

Every case gets a folder of its own holding a copy of the program and of the libraries
it needs (our library as the library under test and the reference library, or fewer),
and runs there with standard input at end of file.

Group "arguments": --help, every bad argument and every missing library, each with its
whole message, its exit status, and no file left behind.
Group "sweep": short sweeps whose CSV and SVG are read back and checked: the benchmark's
BER line at its setting, noiseless frames decoded exactly (also punctured, at the
pattern's rate), BER falling as Eb/N0 rises, the unquantised decoder never worse
than the 8-bit ones beyond the statistical error, and deconvolvePrecise as good as
the unquantised decoder at rates 1/4, 1/2 and 3/4 within the bar and the statistics.
"""
import argparse
import concurrent.futures
import csv
import errno
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

parser = argparse.ArgumentParser()
parser.add_argument("--target", choices=["linux", "windows"], required=True)
parser.add_argument("--group", choices=["arguments", "sweep", "all"], default="all")
parser.add_argument("--curve", required=True)
parser.add_argument("--library", required=True)
parser.add_argument("--reference", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--emulator", default="", help="what runs a program of the target (qemu-user), split at spaces")
parser.add_argument("--keep", action="store_true", help="keep the folders of passing cases too")
args = parser.parse_args()

WINDOWS = args.target == "windows"
LIBRARY = "viterbi.dll" if WINDOWS else "libviterbi.so"
REFERENCE = "viterbi_vesk.dll" if WINDOWS else "libviterbi_vesk.so"
PROGRAM = os.path.basename(args.curve)
DECODERS = ["reference", "under_test", "under_test_precise", "unquantised"]
HEADER = ["ebn0_db", "decoder", "frames", "bit_errors", "frame_errors", "ber", "fer", "mbit_per_s"]
BENCHMARK_BER = "BER 485/3072000 (  0.000158) FER 111/1000 (     0.111)"
SVG = "{http://www.w3.org/2000/svg}"


class Failure(Exception):
    pass


def expect(condition, text):
    if not condition:
        raise Failure(text)


def run(folder, arguments, libraries=(LIBRARY, REFERENCE)):
    shutil.copy2(args.curve, folder)
    sources = {LIBRARY: args.library, REFERENCE: args.reference}
    for name in libraries:
        shutil.copy2(sources[name], os.path.join(folder, name))
    if WINDOWS:
        command = ["bash", args.wine_run, PROGRAM] + arguments
    else:
        command = args.emulator.split() + ["./" + PROGRAM] + arguments
    for attempt in range(50):
        try:
            result = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
            break
        except OSError as error:
            # Another case's copy, open for writing while this one forked, keeps the
            # program "busy" for a moment: try again.
            if error.errno != errno.ETXTBSY or attempt == 49:
                raise
            time.sleep(0.1)
    out, err = result.stdout.decode("latin-1"), result.stderr.decode("latin-1")
    if WINDOWS:
        out, err = out.replace("\r\n", "\n"), err.replace("\r\n", "\n")
    return result.returncode, out, err


# --- Arguments ------------------------------------------------------------------------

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
]
MISSING = [
    ((REFERENCE,), "cannot load the library under test %s" % LIBRARY),
    ((LIBRARY,), "cannot load the reference library %s" % REFERENCE),
    ((), "cannot load the library under test %s" % LIBRARY),
]


def check_failure(folder, arguments, libraries, message, status):
    before = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    code, out, err = run(folder, ["--frames", "10"] + arguments, libraries)
    expect(code == status, "exit status %d, expected %d" % (code, status))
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


# --- Sweeps ---------------------------------------------------------------------------


def sweep(folder, arguments):
    code, out, err = run(folder, arguments)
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
        expect(theory[2:5] == ["", "", ""] and theory[6:] == ["", ""], "theory row %r" % theory)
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
    paths = list(tree.iter(SVG + "path"))
    expected_curves = [("ber", d) for d in DECODERS + ["uncoded_bpsk"]] + [("fer", d) for d in DECODERS]
    found = [(p.get("data-panel"), p.get("data-decoder")) for p in paths]
    expect(sorted(found) == sorted(expected_curves), "paths %r" % found)
    for panel_name, g in panels.items():
        area = [e for e in g.iter(SVG + "rect") if e.get("class") == "plot-area"][0]
        x0, y0 = float(area.get("x")), float(area.get("y"))
        w, h = float(area.get("width")), float(area.get("height"))
        xmin, xmax = float(g.get("data-x-min")), float(g.get("data-x-max"))
        lmin, lmax = float(g.get("data-log-min")), float(g.get("data-log-max"))
        for path in g.iter(SVG + "path"):
            decoder = path.get("data-decoder")
            coordinates = re.findall(r"([ML])(-?[\d.]+),(-?[\d.]+)", path.get("d"))
            expect([c[0] for c in coordinates] == ["M"] + ["L"] * (len(coordinates) - 1), "path %s" % decoder)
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
    out, order, points = sweep(folder, ["--from", "1", "--to", "4", "--step", "1", "--errors", "40",
                                        "--frames", "3000", "--bits", str(bits), "--seed", "11"])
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
            expect(n == 3000 or min(counts(points, db, e)[2] for e in DECODERS) == 40, "stop rule at %g dB" % db)
        # Our library decodes bit for bit as the reference does.
        expect(points[db]["reference"][2:5] == points[db]["under_test"][2:5], "libraries differ at %g dB" % db)
    for d in DECODERS:
        bers = [counts(points, db, d)[3] for db in order]
        expect(all(a > b for a, b in zip(bers, bers[1:])), "%s BER does not fall: %r" % (d, bers))
    check_unquantised_not_worse(points, order)
    check_svg(folder, order, points, bits)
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


def check_noiseless(folder, pattern, rate, bits):
    arguments = ["--from", "25", "--to", "30", "--step", "5", "--frames", "150", "--bits", str(bits)]
    if pattern:
        arguments += ["--puncture", pattern]
    out, order, points = sweep(folder, arguments)
    expect(", %s, seed 0," % rate in out.splitlines()[0], "header line %r, expected %s" % (out.splitlines()[0], rate))
    for db in order:
        for d in DECODERS:
            n, be, fe, _, _, _ = counts(points, db, d)
            expect(n == 150 and be == 0 and fe == 0, "%s at %g dB: %d frames, %d bit errors" % (d, db, n, be))


def check_precise_agrees(folder, pattern, db):
    """deconvolvePrecise against the unquantised decoder on the same frames: at most 5
    percent more frame errors, beyond chance. The decoders see the same frames, so the
    difference of their frame-error counts is the difference of the frames only one
    of them gets wrong; its standard deviation under equal decoders is at most the
    square root of their sum. Four of those are allowed besides the 5 percent, which
    a decoder as good as the bar fails by chance about once in 30000 (and the seeds
    are fixed, so the outcome is the same on every run). It is also never worse than
    the reference beyond the same allowance."""
    arguments = ["--from", str(db), "--to", str(db), "--errors", "300", "--frames", "6000", "--bits", "3072",
                 "--seed", "5"]
    if pattern:
        arguments += ["--puncture", pattern]
    out, order, points = sweep(folder, arguments)
    precise = counts(points, db, "under_test_precise")[2]
    unquantised = counts(points, db, "unquantised")[2]
    reference = counts(points, db, "reference")[2]
    expect(min(precise, unquantised) >= 100, "too few frame errors at %g dB: %d, %d" % (db, precise, unquantised))
    allowed = 0.05 * unquantised + 4 * math.sqrt(precise + unquantised)
    expect(precise - unquantised <= allowed, "precise %d frame errors, unquantised %d at %g dB (%s)"
           % (precise, unquantised, db, pattern))
    expect(precise - reference <= 4 * math.sqrt(precise + reference), "precise %d frame errors, reference %d"
           % (precise, reference))


def sweep_cases():
    return [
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
    ]


def attempt(case):
    name, check = case
    folder = tempfile.mkdtemp(prefix="vc-")
    try:
        check(folder)
    except Exception as error:  # a broken case is a failure, not a crash of the harness
        return name, "%s: %s" % (type(error).__name__, error), folder
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return name, None, folder


def main():
    cases = []
    if args.group in ("arguments", "all"):
        cases += argument_cases()
    if args.group in ("sweep", "all"):
        cases += sweep_cases()
    failures = 0
    # Wine takes seconds to start a program: the cases run side by side.
    with concurrent.futures.ThreadPoolExecutor(max(2, min(8, os.cpu_count() or 2))) as pool:
        for name, problem, folder in pool.map(attempt, cases):
            if problem:
                failures += 1
                print("FAIL %s (kept in %s)\n  %s" % (name, folder, problem.replace("\n", "\n  ")))
            else:
                print("ok   %s" % name)
            sys.stdout.flush()
    print("%d of %d cases passed (%s, %s)" % (len(cases) - failures, len(cases), args.target, args.group))
    return 1 if failures else 0


sys.exit(main())
