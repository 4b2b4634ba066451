#!/usr/bin/env python3
"""End-to-end runs of viterbi_bench, for the Linux build or the Windows build under Wine.

Every case gets a folder of its own holding a copy of the program, a library under
test (a fake built by the test suite, or none) and a reference library, plus a
settings tree that stands in for the local application-data folder (and, on Linux,
for $XDG_CONFIG_HOME and $HOME). The program runs there with standard input at end
of file. Checked afterwards: the exit status, the whole output (timing figures
masked), every file of the settings tree (only byte 0 of the selection file may
change) and the log of calls that the fake library keeps.
"""
import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_runner import (FAMILIES, DeadlinePassed, Target, benchmark_variants, case_workers,  # noqa: E402
                            pipe_with_room, read_contract_header, time_allowed, windows_path)

parser = argparse.ArgumentParser()
parser.add_argument("--target", choices=["linux", "windows"], required=True)
parser.add_argument("--group", choices=["binding", "selection", "environment", "ending", "all"], default="all")
parser.add_argument("--case", help="run only the named case")
parser.add_argument("--bench", required=True)
parser.add_argument("--reference", required=True)
for fake in ["full", "without-initialize", "without-deconvolve", "without-getcpucaps", "reference",
             "reference-without-deconvolve"]:
    parser.add_argument("--fake-" + fake, required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--console-event", help="Windows: the helper that sends a console control event (console_event.exe)")
parser.add_argument("--family", choices=FAMILIES, default="x86", help="the processor family built for")
parser.add_argument("--emulator", default="", help="what runs a program of the target (qemu-user), split at spaces")
parser.add_argument("--keep", action="store_true", help="keep the folders of passing cases too")
parser.add_argument("--timed-calls", type=int, default=10000,
                    help="the timed calls a run makes at each bitrate (a test build of the program makes fewer)")
parser.add_argument("--warm-up-calls", type=int, default=2500, help="the calls before them")
args = parser.parse_args()

TARGET = Target(args.target, args.wine_run, args.emulator)
WINDOWS = TARGET.windows
ARM = args.family == "arm"
OTHER = args.family == "other"  # no vector kernel: no instruction set, the portable variant
LIBRARY = TARGET.library_file("viterbi")
REFERENCE = TARGET.library_file("viterbi_vesk")
PROGRAM = os.path.basename(args.bench)

# --- Expected output ------------------------------------------------------------------

BANNER = "viterbi - test & benchmark\n"
PROMPT = "\n\nPress a key\n"
INIFILE = "Inifile of %s not found! The DLL uses automatic CPU-dispatching!\n\n" % LIBRARY
SEPARATOR = "\n" + "-" * 79 + "\n"
# The reference decoder on our 1000 frames; the frames are the same on every target.
REFERENCE_BER = "BER 485/3072000 (  0.000158) FER 111/1000 (     0.111)\n"
# A decoder that returns only zero bits (the fakes): every information bit 1 is wrong.
ZERO_BER = "BER 1535781/3072000 (       0.5) FER 1000/1000 (         1)\n"
IDENTIFIER = "AMD64 Family 23 Model 49 Stepping 0, AuthenticAMD"
LEVEL = "23"
REVISION = "3100"
FACTS = {"PROCESSOR_IDENTIFIER": IDENTIFIER, "PROCESSOR_LEVEL": LEVEL, "PROCESSOR_REVISION": REVISION}


CONTRACT, GATES, DIGITS = read_contract_header()
# The instruction-set line: its start, the printed fragment of each capability bit,
# lowest bit first, and what stands for none (x86: nothing, SSE2 is always there;
# other families: none, whatever the word).
# The variants the program measures in order: name, digit and the bits that gate it.
VARIANTS = [(name, digit, gate) for name, digit, gate, _ in benchmark_variants(args.family)]
if ARM:
    SETS_START, SETS_BARE = "Instruction sets:", " none"
    FRAGMENTS = [(CONTRACT["CAP_NEON"], " NEON")]
elif OTHER:
    SETS_START, SETS_BARE = "Instruction sets: none", ""
    FRAGMENTS = []
else:
    SETS_START, SETS_BARE = "Instruction sets: SSE2", ""
    FRAGMENTS = [(CONTRACT["CAP_" + cap], ", " + word) for cap, word in
                 (("SSE3", "SSE3"), ("SSSE3", "SSSE3"), ("SSE41", "SSE4.1"), ("SSE42", "SSE4.2"), ("AVX", "AVX"),
                  ("AVX2", "AVX2"), ("FMA3", "FMA3"), ("AVX512", "AVX512F+BW+VL"))]
    assert [name for name, _, _ in VARIANTS] == ["SSE2", "SSSE3", "SSE4.1", "AVX", "AVX2", "AVX512F"], VARIANTS


def sets_line(caps):
    fragments = "".join(f for bit, f in FRAGMENTS if caps & bit)
    return SETS_START + (fragments or SETS_BARE)


def report(caps, identifier=IDENTIFIER, level=LEVEL, revision=REVISION):
    return "\n%s\nCPU Level: %s / Revision: %s\n%s\n\n" % (identifier, level, revision, sets_line(caps))


def timing(under_test_faster):
    lines = ""
    for bitrate in (32, 64, 96, 128):
        remark = "\t<ratio> x FASTER" if under_test_faster else ""
        lines += "Bitrate: %5d\tFramebits: %5d\tTime: <time> sec%s\n" % (bitrate, 24 * bitrate, remark)
    return lines


def reference_run(ber):
    return ('Testing function "deconvolve" from %s with %d calls...\n' % (REFERENCE, args.timed_calls)
            + ber + timing(False) + SEPARATOR)


def under_test_run(label, ber=ZERO_BER, faster=True):
    return ('\nTesting function "deconvolve" (%s) from %s with %d calls...\n' % (label, LIBRARY, args.timed_calls)
            + ber + timing(faster))


def measured(caps):
    """Digits of the variants that a capability word lets run, in order."""
    return [str(digit) for _, digit, gate in VARIANTS if caps & gate == gate]


def variant_runs(caps, **kw):
    names = {str(digit): name for name, digit, _ in VARIANTS}
    return "".join(under_test_run(names[j], **kw) for j in measured(caps))


def auto_output(caps, reference_ber=ZERO_BER):
    return BANNER + report(caps) + INIFILE + reference_run(reference_ber) + under_test_run("auto") + PROMPT


def variant_output(caps, reference_ber=ZERO_BER, **kw):
    return BANNER + report(caps) + reference_run(reference_ber) + variant_runs(caps, **kw) + PROMPT


# The fakes' call counts of one run: 1000 frames, then the warm-up and timed calls per size.
TIMING_CALLS = args.warm_up_calls + args.timed_calls
RUN_CALLS = "deconvolve 768:%d 1536:%d 2304:%d 3072:%d" % (TIMING_CALLS, TIMING_CALLS, TIMING_CALLS, 1000 + TIMING_CALLS)


def auto_log(fake_reference=True):
    # The reference library is released first, then the library under test.
    return ["GetCPUCaps"] + (["reference " + RUN_CALLS] if fake_reference else []) + [RUN_CALLS]


def variant_log(caps, fake_reference=True):
    log = ["GetCPUCaps"]
    for n, j in enumerate(measured(caps)):
        log += ([RUN_CALLS] if n else []) + ["initialize " + j]
    return log + (["reference " + RUN_CALLS] if fake_reference else []) + [RUN_CALLS]


AUTO_LOG = auto_log()


# --- Cases ----------------------------------------------------------------------------

# The messages of the failure paths, after which the program ends with status 1.
FAILURE_MESSAGE = re.compile(r"^(Could't load|Entrypoint '.*' not found\.|Allocation of )", re.M)
# A binding's failure: its message in the output, and the loader's reason on
# standard error, one line each.
BINDING_FAILURE = re.compile(r"^(?:Could't load (reference )?(\S+)!|Entrypoint '(\w+)' not found\.)$", re.M)
REASON = re.compile(r"^viterbi_bench: (cannot load \S+|no entry point '\w+' in \S+): (.*)$", re.M)


def expected_reasons(output):
    """What the reason lines of standard error must say for the binding failures of
    an output, in order: [(what failed, a pattern its reason must match)]. The
    loader's words: on Linux dlerror's, which name the file not found or the symbol
    undefined; on Windows the error number (ERROR_MOD_NOT_FOUND 126,
    ERROR_PROC_NOT_FOUND 127), then its system text where there is one."""
    reasons = []
    for m in BINDING_FAILURE.finditer(output):
        if m.group(2):
            what, word, code = "cannot load " + m.group(2), re.escape(m.group(2)), 126
        else:
            # The library under test is bound whole before the processor report
            # is printed: a missing entry point after the report is the reference's.
            after_report = SETS_START in output[:m.start()]
            what = "no entry point '%s' in %s" % (m.group(3), REFERENCE if after_report else LIBRARY)
            word, code = r"undefined symbol: %s$" % m.group(3), 127
        reasons.append((what, r"^error %d(: .*\S)?$" % code if WINDOWS else word))
    return reasons


class Case:
    def __init__(self, name, group, output, log=(), library="full", reference="fake", caps="0",
                 root="{S}/appdata", folder=True, selection=None, selection_after=None, facts=FACTS,
                 environment=None, only=None, prepare=None, status=None, interrupt=None, redirect=None):
        self.name, self.group, self.output, self.log = name, group, output, list(log)
        self.library, self.reference, self.caps = library, reference, caps
        # root: the folder that holds "viterbi" (a template, "{S}" the settings tree, or a
        # function(settings) that makes it); folder: whether root/viterbi exists.
        self.root, self.folder = root, folder
        # selection: bytes of viterbi.txt, None for no file, "directory" for a folder in its
        # place, "fifo" for a FIFO, "device" for a symbolic link to /dev/zero.
        self.selection, self.selection_after = selection, selection_after
        # environment: overrides of LOCALAPPDATA (default: root), XDG_CONFIG_HOME ({S}/config)
        # and HOME ({S}/home), where {S} stands for the settings tree, {ROOT} for root and
        # {HOME} for root without "/.config"; None unsets. Only LOCALAPPDATA reaches a
        # Windows program.
        self.facts, self.environment, self.only = facts, environment or {}, only
        self.prepare = prepare
        # status: the exit status expected, by default 1 on the failure paths (their
        # messages) and 0 otherwise; interrupt: (ending, digit) to end the run while
        # the variant of that digit is measured: the fake holds in its first
        # deconvolve call after the initialize that found the digit ("hold" in
        # its settings), and once its call log says so the driver sends a signal,
        # or under Wine a console event of CONSOLE_EVENTS, which the helper
        # console_event sends, or closes standard output's reading end
        # (READER_EXITS); then it lets the fake go on.
        if status is None:
            status = 1 if FAILURE_MESSAGE.search(output) else 0
        self.status, self.interrupt = status, interrupt
        if interrupt:
            self.caps += " hold " + interrupt[1]
        # redirect: a shell redirection of the program's standard output (">&-"); what
        # it prints then is not seen.
        self.redirect = redirect


def path_of_length(root, length, windows_value):
    """A folder below root whose path, as the program sees it, has `length` characters."""
    length -= 2 if windows_value else 0  # "Z:" in front
    path = root
    while len(path) < length:
        part = min(length - len(path) - 1, 60)
        if length - len(path) - 1 - part == 1:
            part -= 1
        path += "/" + "p" * part
    assert len(path) == length
    os.makedirs(path, exist_ok=True)
    return path


def long_appdata(length):
    def make(settings):
        return path_of_length(os.path.join(settings, "long"), length, WINDOWS)
    return make


def long_config(length):
    """A folder ".config" whose path has `length` characters (Linux: under $HOME)."""
    def make(settings):
        path = path_of_length(os.path.join(settings, "long"), length - len("/.config"), False) + "/.config"
        os.makedirs(path)
        return path
    return make


def cpuinfo_facts():
    if ARM:
        return arm_cpuinfo_facts()
    if OTHER:
        return "", "", ""  # the program has no means to identify such a processor
    facts = {}
    with open("/proc/cpuinfo") as info:
        for line in info:
            if not line.strip():
                break
            key, _, value = line.partition(":")
            facts[key.strip()] = value.strip()
    vendor = facts["vendor_id"]
    family, model, stepping = int(facts["cpu family"]), int(facts["model"]), int(facts["stepping"])
    architecture = "Intel64" if vendor == "GenuineIntel" else "AMD64"
    return ("%s Family %d Model %d Stepping %d, %s" % (architecture, family, model, stepping, vendor),
            "%d" % family, "%02x%02x" % (model, stepping))


def arm_cpuinfo_facts():
    """What the program makes of ARM Linux's /proc/cpuinfo; under qemu-user the file
    is the host's, which has none of these fields: "unknown" and nothing else."""
    facts = {}
    with open("/proc/cpuinfo") as info:
        for line in info:
            if not line.strip() and facts:
                break
            key, _, value = line.partition(":")
            if key.strip() in ("CPU architecture", "CPU implementer", "CPU variant", "CPU part", "CPU revision"):
                facts.setdefault(key.strip(), int(value.strip(), 0))
    if "CPU implementer" not in facts and "CPU part" not in facts:
        return "unknown", "", ""
    identifier = "ARMv%d" % facts["CPU architecture"] if "CPU architecture" in facts else "ARM"
    if "CPU implementer" in facts:
        identifier += " Implementer 0x%02x" % facts["CPU implementer"]
    if "CPU part" in facts:
        identifier += " Part 0x%03x" % facts["CPU part"]
    level = "%d" % facts["CPU architecture"] if "CPU architecture" in facts else ""
    revision = ("r%dp%d" % (facts["CPU variant"], facts["CPU revision"])
                if "CPU variant" in facts and "CPU revision" in facts else "")
    return identifier, level, revision


def cases():
    c = []
    # Binding: a missing library or entry point ends the run at the prompt.
    c.append(Case("no_library", "binding", BANNER + "Could't load %s!\n" % LIBRARY + PROMPT, library=None))
    c.append(Case("reference_as_library", "binding",
                  BANNER + "Entrypoint 'GetCPUCaps' not found.\n" + PROMPT, library="reference"))
    c.append(Case("without_initialize", "binding",
                  BANNER + "Entrypoint 'initialize' not found.\n" + PROMPT, library="without-initialize"))
    c.append(Case("without_deconvolve", "binding",
                  BANNER + "Entrypoint 'deconvolve' not found.\n" + PROMPT, library="without-deconvolve"))
    c.append(Case("without_getcpucaps", "binding",
                  BANNER + "Entrypoint 'GetCPUCaps' not found.\n" + PROMPT, library="without-getcpucaps"))
    c.append(Case("no_reference", "binding",
                  BANNER + report(0x3F) + "Could't load reference %s!\n" % REFERENCE + PROMPT,
                  log=["GetCPUCaps"], caps="0x3F", reference=None, selection=b"2", selection_after=b"2"))
    c.append(Case("reference_without_deconvolve", "binding",
                  BANNER + report(0x01) + "Entrypoint 'deconvolve' not found.\n" + PROMPT,
                  log=["GetCPUCaps"], caps="0x01", reference="without-deconvolve"))
    # The real reference library, and a library under test that decodes like it.
    c.append(Case("real_reference", "binding", variant_output(0x01, REFERENCE_BER),
                  log=variant_log(0x01, fake_reference=False), caps="0x01", reference="real",
                  selection=b"0", selection_after=b"0"))
    c.append(Case("decoding_library", "binding", variant_output(0, ber=REFERENCE_BER, faster=False),
                  log=variant_log(0), caps="0 decode", selection=b"1", selection_after=b"1"))

    # The selection folder and file.
    c.append(Case("no_folder", "selection", auto_output(0x3F), log=AUTO_LOG, caps="0x3F", folder=False))
    c.append(Case("plain_file_named_viterbi", "selection", auto_output(0x3F), log=AUTO_LOG, caps="0x3F",
                  folder=False, prepare=plain_file_named_viterbi))
    c.append(Case("folder_without_file", "selection", auto_output(0x3F), log=AUTO_LOG, caps="0x3F"))
    c.append(Case("file_not_openable", "selection", auto_output(0x3F), log=AUTO_LOG, caps="0x3F",
                  selection="directory"))
    # Entries that are no regular file count as files that cannot be opened; none
    # is waited on, read or written.
    c.append(Case("selection_is_fifo", "selection", auto_output(0x3F), log=AUTO_LOG, caps="0x3F",
                  selection="fifo"))
    c.append(Case("selection_links_to_dev_zero", "selection", auto_output(0x3F), log=AUTO_LOG, caps="0x3F",
                  selection="device"))
    c.append(Case("digit_3_caps_3f", "selection", variant_output(0x3F), log=variant_log(0x3F), caps="0x3F",
                  selection=b"3", selection_after=b"3"))
    c.append(Case("letter_q_caps_01", "selection", variant_output(0x01), log=variant_log(0x01), caps="0x01",
                  selection=b"q", selection_after=b"x"))
    c.append(Case("letter_x_caps_ff", "selection", variant_output(0xFF), log=variant_log(0xFF), caps="0xFF",
                  selection=b"x", selection_after=b"x"))
    c.append(Case("empty_file_caps_0", "selection", variant_output(0), log=variant_log(0), caps="0",
                  selection=b"", selection_after=b"x"))
    c.append(Case("digit_3abc_caps_100", "selection", variant_output(0x100), log=variant_log(0x100),
                  caps="0x100", selection=b"3abc", selection_after=b"3abc"))
    c.append(Case("appdata_238_characters", "selection", variant_output(0x10), log=variant_log(0x10),
                  caps="0x10", root=long_appdata(238), selection=b"5", selection_after=b"5"))
    c.append(Case("appdata_239_characters", "selection", auto_output(0x10), log=AUTO_LOG, caps="0x10",
                  root=long_appdata(239), selection=b"5", selection_after=b"5"))
    c.append(Case("appdata_unset", "selection", auto_output(0x20), log=AUTO_LOG, caps="0x20", folder=False,
                  environment={"LOCALAPPDATA": None, "XDG_CONFIG_HOME": "", "HOME": ""}))

    # Where the settings and the processor facts come from.
    c.append(Case("facts_empty", "environment",
                  BANNER + report(0x3F, "", "", "") + "Could't load reference %s!\n" % REFERENCE + PROMPT,
                  log=["GetCPUCaps"], caps="0x3F", reference=None,
                  facts={"PROCESSOR_IDENTIFIER": "", "PROCESSOR_LEVEL": "", "PROCESSOR_REVISION": ""}))
    long_identifier = "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel " + "z" * 250
    c.append(Case("identifier_too_long", "environment",
                  BANNER + "\n" + long_identifier[:255] + "\n" + sets_line(0) + "\n\n"
                  + "Could't load reference %s!\n" % REFERENCE + PROMPT,
                  log=["GetCPUCaps"], reference=None,
                  facts={"PROCESSOR_IDENTIFIER": long_identifier, "PROCESSOR_LEVEL": "6",
                         "PROCESSOR_REVISION": "9e0a"}))
    if not WINDOWS:
        identifier, level, revision = cpuinfo_facts()
        c.append(Case("facts_from_processor", "environment",
                      BANNER + report(0x3F, identifier, level, revision)
                      + "Could't load reference %s!\n" % REFERENCE + PROMPT,
                      log=["GetCPUCaps"], caps="0x3F", reference=None, facts={}))
    # Linux: $XDG_CONFIG_HOME when LOCALAPPDATA is unset or empty, else $HOME/.config;
    # a LOCALAPPDATA that is set wins, also when it is no use.
    c.append(Case("config_home_for_unset_appdata", "environment", variant_output(0x04), log=variant_log(0x04),
                  caps="0x04", root="{S}/config", selection=b"2", selection_after=b"2",
                  environment={"LOCALAPPDATA": None}, only="linux"))
    c.append(Case("config_home_for_empty_appdata", "environment", variant_output(0x04), log=variant_log(0x04),
                  caps="0x04", root="{S}/config", selection=b"q", selection_after=b"x",
                  environment={"LOCALAPPDATA": ""}, only="linux"))
    c.append(Case("home_config_without_config_home", "environment", variant_output(0x04),
                  log=variant_log(0x04), caps="0x04", root="{S}/home/.config", selection=b"1",
                  selection_after=b"1", environment={"LOCALAPPDATA": None, "XDG_CONFIG_HOME": ""},
                  only="linux"))
    c.append(Case("config_home_of_239_characters", "environment", auto_output(0x04), log=AUTO_LOG,
                  caps="0x04", root=long_appdata(239), selection=b"3", selection_after=b"3",
                  environment={"LOCALAPPDATA": None, "XDG_CONFIG_HOME": "{ROOT}"}, only="linux"))
    c.append(Case("home_config_of_238_characters", "environment", variant_output(0x04), log=variant_log(0x04),
                  caps="0x04", root=long_config(238), selection=b"3", selection_after=b"3",
                  environment={"LOCALAPPDATA": None, "XDG_CONFIG_HOME": "", "HOME": "{HOME}"}, only="linux"))
    c.append(Case("home_config_of_239_characters", "environment", auto_output(0x04), log=AUTO_LOG,
                  caps="0x04", root=long_config(239), selection=b"3", selection_after=b"3",
                  environment={"LOCALAPPDATA": None, "XDG_CONFIG_HOME": "", "HOME": "{HOME}"}, only="linux"))
    # Linux: a library that is not beside the program is looked for the ordinary way.
    c.append(Case("library_on_search_path", "environment",
                  BANNER + report(0x3F) + "Could't load reference %s!\n" % REFERENCE + PROMPT,
                  log=["GetCPUCaps"], caps="0x3F", library="full-elsewhere", reference=None,
                  environment={"LD_LIBRARY_PATH": "{S}/../lib"}, only="linux"))
    c.append(Case("appdata_set_wins", "environment", auto_output(0x04), log=AUTO_LOG, caps="0x04",
                  folder=False, prepare=config_home_selection, only="linux"))
    c.append(Case("long_appdata_has_no_fallback", "environment", auto_output(0x04), log=AUTO_LOG,
                  caps="0x04", root=long_appdata(239), selection=b"4", selection_after=b"4",
                  prepare=config_home_selection, only="linux"))

    # However the run ends short of a crash, the selection file gets its byte back: the
    # signals arrive while the second variant is measured (digit 1 in the file), the
    # fake holding in its first call of that run.
    # Under Wine, SIGINT arrives as the console's Ctrl-C event; SIGTERM and SIGHUP end
    # a Windows program as TerminateProcess does, which no program can catch.
    # On ARM the signals arrive while NEON, the second of two, is measured; on a
    # family with the portable variant alone, while that one is.
    ending_caps = CONTRACT["CAP_NEON"] if ARM else 0x3F
    ending_digits = measured(ending_caps)
    interrupted = variant_output(ending_caps)
    # Windows: Ctrl-Break, sent to the program by the helper as the console sends it.
    # Wine (8.0) itself never delivers it: GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT)
    # fails, and Ctrl+Break typed in a wineconsole window reaches no handler.
    # A console close is not tested, as Wine gives a program no CTRL_CLOSE_EVENT: a
    # closed wineconsole window (WM_DELETE_WINDOW to it under Xvfb), an ended conhost
    # and a hung-up terminal of Wine's Unix console all end the program without
    # calling its handler (the first two with exit status 0, the last by SIGHUP), so
    # the selection file keeps the digit of the variant being measured.
    # STATUS_CONTROL_C_EXIT, as Wine hands its low byte on.
    CONTROL_C_EXIT = 0x3A
    endings = [("sigint", signal.SIGINT, None)]
    if WINDOWS:
        endings += [("ctrl_break", "CTRL_BREAK_EVENT", None)]
    else:
        endings += [("sigterm", signal.SIGTERM, None), ("sighup", signal.SIGHUP, None)]
    for name, ending, only in endings:
        c.append(Case("%s_mid_measurement" % name, "ending", interrupted, caps="0x%X" % ending_caps,
                      selection=b"2abc", selection_after=b"2abc",
                      interrupt=(ending, ending_digits[min(1, len(ending_digits) - 1)]),
                      status=CONTROL_C_EXIT if WINDOWS else -ending, only=only))
    c.append(Case("sigterm_mid_measurement_of_letter_q", "ending", interrupted, caps="0x%X" % ending_caps,
                  selection=b"q", selection_after=b"x",
                  interrupt=(signal.SIGTERM, ending_digits[min(2, len(ending_digits) - 1)]),
                  status=-signal.SIGTERM, only="linux"))
    # The reader of the report goes away while the first variant is measured
    # (`viterbi_bench | head -12`): natively SIGPIPE ends the run, with its status,
    # once the byte is back; Windows has no SIGPIPE, the run goes on with failing
    # writes and puts the byte back at its end.
    c.append(Case("reader_exits_mid_measurement", "ending", "", caps="0x%X" % ending_caps, selection=b"3",
                  selection_after=b"3", interrupt=(READER_EXITS, ending_digits[0]),
                  status=1 if WINDOWS else -signal.SIGPIPE))
    # Standard output closed: the null device takes its place (under Wine the program
    # has a handle whose writes fail, a failure). Full: the report is lost, a failure.
    c.append(Case("closed_output", "ending", "", log=variant_log(0x01), caps="0x01", selection=b"3",
                  selection_after=b"3", redirect=">&-", status=1 if WINDOWS else 0))
    c.append(Case("full_output", "ending", "", log=variant_log(0x01), caps="0x01", selection=b"3",
                  selection_after=b"3", redirect=">/dev/full", status=1))
    return [case for case in c if case.only in (None, args.target)]


def plain_file_named_viterbi(settings):
    with open(os.path.join(settings, "appdata", "viterbi"), "wb") as f:
        f.write(b"3")


def config_home_selection(settings):
    """A usable selection file under $XDG_CONFIG_HOME that the program must leave alone."""
    os.makedirs(os.path.join(settings, "config", "viterbi"))
    with open(os.path.join(settings, "config", "viterbi", "viterbi.txt"), "wb") as f:
        f.write(b"0")


# --- Running a case -------------------------------------------------------------------

# Seconds a run may take, and a signalled run after the signal; a program that
# waits on the selection file fails here.
TIMEOUT = time_allowed(60)
ENDING_TIMEOUT = time_allowed(30)
# The console events that console_event sends, by their numbers in wincon.h.
CONSOLE_EVENTS = {"CTRL_BREAK_EVENT": 1}
# The ending of a run whose standard output loses its reader.
READER_EXITS = "reader exits"


def snapshot(root):
    """Every folder and file below root, with the files' bytes; FIFOs and symbolic
    links by what they are, never opened."""
    tree = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            tree[os.path.relpath(os.path.join(folder, name), root)] = "folder"
        for name in files:
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                content = "link to " + os.readlink(path)
            elif stat.S_ISFIFO(mode):
                content = "fifo"
            else:
                with open(path, "rb") as f:
                    content = f.read()
            tree[os.path.relpath(path, root)] = content
    return tree


# Figures in their printed widths (%8.4f, %6.3f) are masked; others show in the diff.
TIME = re.compile(r"Time: ( *\d+\.\d{4}) sec")
RATIO = re.compile(r"\t( *\d+\.\d{3}) x FASTER")


def mask(text):
    text = TIME.sub(lambda m: "Time: <time> sec" if len(m.group(1)) >= 8 else m.group(0), text)
    return RATIO.sub(lambda m: "\t<ratio> x FASTER" if len(m.group(1)) >= 6 else m.group(0), text)


def copy_libraries(case, folder):
    shutil.copy2(args.bench, folder)
    libraries = {"full": args.fake_full, "without-initialize": args.fake_without_initialize,
                 "without-deconvolve": args.fake_without_deconvolve,
                 "without-getcpucaps": args.fake_without_getcpucaps, "reference": args.reference}
    if case.library == "full-elsewhere":
        os.makedirs(os.path.join(folder, "lib"))
        shutil.copy2(args.fake_full, os.path.join(folder, "lib", LIBRARY))
    elif case.library:
        shutil.copy2(libraries[case.library], os.path.join(folder, LIBRARY))
    references = {"real": args.reference, "fake": args.fake_reference,
                  "without-deconvolve": args.fake_reference_without_deconvolve}
    if case.reference:
        shutil.copy2(references[case.reference], os.path.join(folder, REFERENCE))
    with open(os.path.join(folder, "fake_caps.txt"), "w") as f:
        f.write(case.caps + "\n")


def prepare_settings(case, settings):
    """Builds the settings tree; returns the folder that holds "viterbi" and the
    environment of the three settings variables (None: unset)."""
    for name in ("appdata", "config", "home"):
        os.makedirs(os.path.join(settings, name))
    root = case.root(settings) if callable(case.root) else case.root.replace("{S}", settings)
    os.makedirs(root, exist_ok=True)
    if case.prepare:
        case.prepare(settings)
    if case.folder:
        os.makedirs(os.path.join(root, "viterbi"), exist_ok=True)
        target = os.path.join(root, "viterbi", "viterbi.txt")
        if case.selection == "directory":
            os.makedirs(target)
        elif case.selection == "fifo":
            os.mkfifo(target)
        elif case.selection == "device":
            os.symlink("/dev/zero", target)
        elif case.selection is not None:
            with open(target, "wb") as f:
                f.write(case.selection)
    environment = {"LOCALAPPDATA": root, "XDG_CONFIG_HOME": os.path.join(settings, "config"),
                   "HOME": os.path.join(settings, "home")}
    for name, value in case.environment.items():
        if value is not None:
            value = value.replace("{S}", settings).replace("{ROOT}", root)
            value = value.replace("{HOME}", root[:-len("/.config")])
        environment[name] = value
    return root, environment


def run_program(case, folder, environment):
    """Runs the program to its end, or interrupts it as the case says; returns (exit
    status, standard output, standard error). Natively the status of a program ended
    by a signal is minus the signal."""
    if WINDOWS:
        appdata = environment["LOCALAPPDATA"]
        variables = {"LOCALAPPDATA": windows_path(appdata) if appdata else None}
        for name in ("PROCESSOR_IDENTIFIER", "PROCESSOR_LEVEL", "PROCESSOR_REVISION"):
            variables[name] = case.facts.get(name, "")
    else:
        variables = {name: value for name, value in environment.items() if value is not None}
        variables.update(case.facts)
    if not case.interrupt:
        return TARGET.run(PROGRAM, cwd=folder, environment=variables, redirect=case.redirect, timeout=TIMEOUT)
    ending = case.interrupt[0]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        reader = None
        if ending == READER_EXITS:
            # Standard output into a pipe with room for about 1 kB, more than the
            # report up to the first variant, less than all of it: the program has
            # output still to write when the reader goes away. Nothing of it is read.
            reader, write_end = pipe_with_room(1024)
            process = TARGET.start(PROGRAM, cwd=folder, environment=variables, stdout=write_end, stderr=err)
            os.close(write_end)
        elif ending in CONSOLE_EVENTS:
            # The helper starts the program and sends the event on a line of its input.
            process = TARGET.start(windows_path(args.console_event),
                                   [str(CONSOLE_EVENTS[ending]), windows_path(os.path.join(folder, PROGRAM))],
                                   cwd=folder, environment=variables, stdin=subprocess.PIPE, stdout=out, stderr=err)
        else:
            process = TARGET.start(PROGRAM, cwd=folder, environment=variables, stdout=out, stderr=err)
        sent = False
        try:
            deadline = time.time() + TIMEOUT
            while process.poll() is None and not sent:
                if time.time() > deadline:
                    raise DeadlinePassed("deadline passed: the fake did not hold within %g s; its call log: %r"
                                         % (TIMEOUT, call_log(folder)))
                if "hold" in call_log(folder):
                    if ending in CONSOLE_EVENTS:
                        process.stdin.write(b"\n")
                        process.stdin.close()
                        sent = True
                    elif reader is not None:
                        os.close(reader)
                        reader = None
                        sent = True
                    else:
                        pid = TARGET.program_process(process, folder, PROGRAM)
                        if pid is not None:
                            os.kill(pid, ending)
                            sent = True
                time.sleep(0.01)
            if sent:  # the fake goes on, for a run that the ending does not stop at once
                open(os.path.join(folder, "fake_release"), "wb").close()
            what, limit = ("the reader exited", TIMEOUT) if ending == READER_EXITS else ("the ending", ENDING_TIMEOUT)
            try:
                process.wait(timeout=limit)
            except subprocess.TimeoutExpired:
                raise DeadlinePassed("deadline passed: the program still ran %g s after %s" % (limit, what))
        finally:
            if reader is not None:
                os.close(reader)
            if process.poll() is None:
                process.kill()
                process.wait()
        out.seek(0)
        err.seek(0)
        if not sent:
            raise RuntimeError("the program ended before the signal could be sent: %r" % err.read())
        return process.returncode, out.read(), err.read()


def call_log(folder):
    """The lines of the fake's call log so far."""
    path = os.path.join(folder, "fake_calls.log")
    if not os.path.exists(path):
        return []
    with open(path) as log:
        return log.read().split("\n")[:-1]


def check(case):
    folder = tempfile.mkdtemp(prefix="vb-")
    settings = os.path.join(folder, "s")
    problems = []
    start = time.time()
    try:
        copy_libraries(case, folder)
        root, environment = prepare_settings(case, settings)
        before = snapshot(settings)
        returncode, stdout, stderr = run_program(case, folder, environment)
        if returncode != case.status:
            problems.append("exit status %d, expected %d" % (returncode, case.status))
        output = stdout.decode("latin-1")
        if WINDOWS:
            if re.search(r"(?<!\r)\n", output):
                problems.append("a line break without carriage return")
            output = output.replace("\r\n", "\n")
        elif "\r" in output:
            problems.append("a carriage return in the output")
        actual, expected = mask(output), case.output
        # Whether a line says "x FASTER" is the clock's word, not the program's: a
        # fake that does nothing can still be timed slower than the reference when
        # the machine takes its processor away mid-measurement. A remark of the
        # right form may stand on any timing line or none (a malformed one is left
        # in and shows); its form and when it is printed are the measurement
        # tests' (bench_test).
        actual = actual.replace("\t<ratio> x FASTER", "")
        expected = expected.replace("\t<ratio> x FASTER", "")
        if case.interrupt:
            # Cut short: what was printed, up to its last whole line, begins the output.
            actual = actual[:actual.rfind("\n") + 1]
            expected = expected[:len(actual)]
        if actual != expected:
            diff = difflib.unified_diff(expected.splitlines(True), actual.splitlines(True), "expected", "actual")
            problems.append("output differs:\n" + "".join(diff))
        errors = stderr.decode("latin-1").replace("\r\n", "\n")
        reasons = [m.groups() for m in REASON.finditer(errors)]
        wanted = expected_reasons(case.output)
        if ([what for what, _ in reasons] != [what for what, _ in wanted]
                or not all(re.search(pattern, reason) for (_, reason), (_, pattern) in zip(reasons, wanted))):
            problems.append("the loader's reasons on standard error %r, expected %r" % (reasons, wanted))
        after = snapshot(settings)
        selection_file = os.path.relpath(os.path.join(root, "viterbi", "viterbi.txt"), settings)
        if case.selection_after is not None:
            before[selection_file] = case.selection_after
        if after != before:
            changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
            problems.append("settings changed: " + ", ".join(
                "%s %r -> %r" % (k, before.get(k), after.get(k)) for k in changed))
        log = call_log(folder)
        if case.interrupt:
            held = ["initialize " + case.interrupt[1], "hold"]
            if not any(log[n:n + 2] == held for n in range(len(log))):
                problems.append("call log %r lacks %r" % (log, held))
        elif log != case.log:
            problems.append("call log %r, expected %r" % (log, case.log))
        if problems and stderr:
            problems.append("standard error:\n" + stderr.decode("latin-1"))
    except Exception as error:  # a broken case is a failure, not a crash of the harness
        problems.append("%s: %s" % (type(error).__name__, error))
    if not problems and not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return case, problems, folder, time.time() - start


def main():
    selected = [c for c in cases() if args.group in ("all", c.group) and args.case in (None, c.name)]
    if not selected:
        print("no case selected")
        return 1
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(case_workers()) as pool:
        for case, problems, folder, seconds in pool.map(check, selected):
            if problems:
                failures += 1
                print("FAIL %s (%.1f s, kept in %s)" % (case.name, seconds, folder))
                for problem in problems:
                    print("  " + problem.replace("\n", "\n  "))
            else:
                print("ok   %s (%.1f s)" % (case.name, seconds))
            sys.stdout.flush()
    print("%d of %d cases passed (%s, %s)" % (len(selected) - failures, len(selected), args.target, args.group))
    return 1 if failures else 0


sys.exit(main())
