"""Running a program of the build from the test drivers: natively, or the Windows
build under Wine (cmake/wine-run.sh). Every driver starts its programs here, so the
command line under Wine, the Windows form of a path and the retry on a busy
executable exist once.

An environment under Wine: Wine sets LOCALAPPDATA and the PROCESSOR_* variables of a
Windows process itself, so variables are set inside the Windows command processor,
`cmd /c "set X=...&& set Y=...&& program arguments"`; without an environment the
program runs under Wine directly (so that a signal sent to it reaches the program,
not cmd).

Importing this module puts the driver under the priority ceiling
(priority_ceiling.py): no program it starts runs above the driver's own priority.
"""
import errno
import fcntl
import os
import re
import subprocess
import time

import priority_ceiling

priority_ceiling.hold()

# How much longer than natively a program of this build may take (qemu-user, Wine,
# the sanitizers): the test's time factor, which the build hands every test.
TIME_FACTOR = float(os.environ.get("VITERBI_TEST_TIME_FACTOR") or 1)


def time_allowed(seconds):
    """Seconds a run may take that takes at most `seconds` natively on a busy machine."""
    return seconds * TIME_FACTOR


def usable_processors():
    """The processors this process may run on (its affinity), at least 1."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:  # no affinity on this system
        return os.cpu_count() or 1


def case_workers():
    """Threads for a driver's cases side by side: one a usable processor, at least
    two (a case under Wine waits seconds for it to start), at most eight."""
    return max(2, min(8, usable_processors()))


class DeadlinePassed(Exception):
    """A program still ran when the time allowed for it was over."""


def windows_path(path):
    """A Linux path as a Windows program under Wine sees it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def pipe_with_room(room):
    """A pipe (read end, write end) whose write end takes `room` more bytes (less
    than a page) before a write waits: the rest of its capacity holds bytes written
    here. A program writing its output there stops at the end of that room until
    the read end is read or closed, so that a reader closing it leaves the program
    output still to write, however fast either runs."""
    assert 0 < room < 4096
    read_end, write_end = os.pipe()
    capacity = fcntl.fcntl(write_end, getattr(fcntl, "F_GETPIPE_SZ", 1032))
    # Whole pages, and of the last all but `room`: a write that does not fit in
    # that page's rest waits for a free page.
    assert os.write(write_end, b"\0" * (capacity - room)) == capacity - room
    return read_end, write_end


def read_contract_header():
    """The macros of include/viterbi_contract.h: {name without VITERBI_: value} for
    every number, and {digit: gating capability bit} from VITERBI_DIGIT_GATE, so
    that the drivers learn the variant set from the header rather than a list of
    their own (a digit the gate does not name needs no bit)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "viterbi_contract.h")
    with open(path) as header:
        text = header.read()
    values = {name: int(value, 0) for name, value in
              re.findall(r"^#define VITERBI_(\w+) +(0x[0-9A-Fa-f]+|\d+)\b", text, re.M)}
    gates = {values[digit]: values[cap] for digit, cap in
             re.findall(r"\(digit\) == VITERBI_(DIGIT_\w+) +\? VITERBI_(CAP_\w+)", text)}
    digits = {name[len("DIGIT_"):]: value for name, value in values.items() if name.startswith("DIGIT_")}
    return values, gates, digits


# The processor families a build is for (cmake/processor_family.cmake): each has
# its instruction-set words and variants in viterbi_bench.
FAMILIES = ("x86", "arm", "other")
# The instruction-set words of viterbi_bench's processor report, by capability bit.
X86_WORDS = {"CAP_SSE3": "SSE3", "CAP_SSSE3": "SSSE3", "CAP_SSE41": "SSE4.1", "CAP_SSE42": "SSE4.2", "CAP_AVX": "AVX",
             "CAP_AVX2": "AVX2", "CAP_FMA3": "FMA3", "CAP_AVX512": "AVX512F+BW+VL"}
PRINTED_NAMES = {"SSE41": "SSE4.1", "PORTABLE": "portable"}


def benchmark_variants(family):
    """The variants viterbi_bench measures on a processor family, in the order it
    measures them: (printed name, digit, gating bit or 0, the instruction-set word the
    report must list for it or None). Learned from the contract header: on x86 SSE2
    (which needs no bit) and every digit gated by an x86 bit; on ARM the portable
    variant and NEON; on any other family the portable variant alone."""
    values, gates, digits = read_contract_header()
    if family == "arm":
        return [("portable", values["DIGIT_PORTABLE"], 0, None), ("NEON", values["DIGIT_NEON"], values["CAP_NEON"], "NEON")]
    if family == "other":
        return [("portable", values["DIGIT_PORTABLE"], 0, None)]
    words = {values[cap]: word for cap, word in X86_WORDS.items()}
    variants = []
    for name, digit in sorted(digits.items(), key=lambda item: item[1]):
        gate = gates.get(digit)
        if digit == values["DIGIT_SSE2"]:
            variants.append(("SSE2", digit, 0, None))
        elif gate in words:
            variants.append((PRINTED_NAMES.get(name, name), digit, gate, words[gate]))
    return variants


class Target:
    """Where the programs run: kind "linux" or "windows" (under Wine); a Linux program
    of another processor under `emulator` (qemu-user, split at spaces) when given."""

    def __init__(self, kind, wine_run, emulator=""):
        self.windows = kind == "windows"
        self.kind = kind
        self.wine_run = os.path.abspath(wine_run) if wine_run else wine_run
        self.emulator = (emulator or "").split()

    def library_file(self, name):
        """The file name a program loads for library `name` ("viterbi")."""
        return name + ".dll" if self.windows else "lib" + name + ".so"

    def text(self, data):
        """Program output as text, line breaks as on Linux."""
        text = data.decode("latin-1")
        return text.replace("\r\n", "\n") if self.windows else text

    def command(self, program, arguments=(), environment=None, redirect=None):
        """The command line that runs `program` (a file name in the working folder,
        or a path) with `arguments`, and the variables of `environment` set (a value
        of None unsets; under Wine, paths must already be windows_path's). `redirect`
        is a shell redirection applied to the program, such as ">&-" or ">/dev/full"."""
        arguments = list(arguments)
        if not self.windows:
            if os.sep not in program:
                program = "./" + program
            command = self.emulator + [program] + arguments
        elif environment is None:
            command = ["bash", self.wine_run, program] + arguments
        else:
            steps = ["set %s=%s" % (name, "" if value is None else value) for name, value in environment.items()]
            line = " ".join([program] + [quote_for_cmd(a) for a in arguments])
            command = ["bash", self.wine_run, "cmd", "/c", "&& ".join(steps + [line])]
        if redirect:
            # The shell retries an executable that is busy, as start does.
            script = 'shopt -s execfail; for n in {1..50}; do exec "$@" %s; sleep 0.1; done; exit 126' % redirect
            command = ["bash", "-c", script, "bash"] + command
        return command

    def native_environment(self, environment, inherit):
        if self.windows:
            return None
        base = dict(os.environ) if inherit else {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        for name, value in (environment or {}).items():
            if value is None:
                base.pop(name, None)
            else:
                base[name] = value
        return base

    def start(self, program, arguments=(), cwd=None, environment=None, inherit=False, redirect=None, **popen):
        """subprocess.Popen of the program. Natively `environment` is added to a bare
        one (PATH only) or, with inherit, to this process's."""
        command = self.command(program, arguments, environment if self.windows else None, redirect)
        env = self.native_environment(environment, inherit)
        popen.setdefault("stdin", subprocess.DEVNULL)
        for attempt in range(50):
            try:
                return subprocess.Popen(command, cwd=cwd, env=env, **popen)
            except OSError as error:
                # Another case's copy of the program, open for writing while this one
                # forked, keeps it "busy" for a moment: try again.
                if error.errno != errno.ETXTBSY or attempt == 49:
                    raise
                time.sleep(0.1)

    def run(self, program, arguments=(), cwd=None, environment=None, inherit=False, redirect=None, timeout=None,
            **popen):
        """Runs the program to its end: (exit status, standard output, standard error),
        the outputs as bytes. Natively a status below 0 is the signal that ended it.
        `timeout`: the seconds the run may take, time_allowed(60) by default; then the
        program is killed and DeadlinePassed raised."""
        popen.setdefault("stdout", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.PIPE)
        if timeout is None:
            timeout = time_allowed(60)
        process = self.start(program, arguments, cwd, environment, inherit, redirect, **popen)
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            raise DeadlinePassed("deadline passed: %s still ran after %g s; killed. Standard error: %r"
                                 % (program, timeout, (err or b"")[-2000:]))
        return process.returncode, out or b"", err or b""

    def program_process(self, process, folder, program):
        """The process id that a signal must reach to reach the program: the started
        process natively; under Wine the Windows program's own process (cmd and the
        loader are others), found by its path in `folder`, or None."""
        if not self.windows:
            return process.pid
        folder = os.path.realpath(folder)
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    first = f.read().split(b"\0")[0].decode("latin-1")
                cwd = os.readlink("/proc/%s/cwd" % entry)
            except OSError:
                continue
            # Wine's process of a Windows program: the program as argv[0], in its folder.
            if cwd == folder and first.replace("\\", "/").split("/")[-1].lower() == program.lower():
                return int(entry)
        return None


def quote_for_cmd(argument):
    return '"%s"' % argument if (" " in argument or argument == "") else argument
