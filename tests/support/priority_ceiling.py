"""A priority ceiling for the tests: no program that a test starts may run at a
higher priority than the test itself.

The reference library raises its process to nice -10 when it is loaded, and
viterbi_bench raises its thread to nice -15 before it measures; run as root, both
raises succeed. A program that decodes for minutes at nice -15 then starves
whatever waits for it at nice 0 (the driver that is to send it a signal, ctest,
the tests beside it) on a machine with few cores. The raises are what a user gets
and stay; the tests take them away from the programs they start instead, as an
ordinary user's account does: hold() drops CAP_SYS_NICE from what this process
can hand on through exec (the bounding, inheritable and ambient sets), so that no
program started from here has it, root's included, and lowers RLIMIT_NICE so that
none may go below this process's own nice value. Only the programs started
afterwards are affected; this process keeps what it has.

Run as a program, it holds the ceiling and then runs the command it is given:
    python3 priority_ceiling.py COMMAND [ARGUMENT...]
"""
import ctypes
import ctypes.util
import os
import resource
import sys

CAP_SYS_NICE = 23
PR_CAPBSET_DROP = 24
PR_CAP_AMBIENT = 47
PR_CAP_AMBIENT_LOWER = 3
LINUX_CAPABILITY_VERSION_3 = 0x20080522


class _CapHeader(ctypes.Structure):
    _fields_ = [("version", ctypes.c_uint32), ("pid", ctypes.c_int)]


class _CapData(ctypes.Structure):
    _fields_ = [("effective", ctypes.c_uint32), ("permitted", ctypes.c_uint32), ("inheritable", ctypes.c_uint32)]


def _drop_nice_capability():
    """Takes CAP_SYS_NICE out of the sets an exec hands on. Where this process lacks
    the right to (no CAP_SETPCAP), it has no CAP_SYS_NICE to hand on either."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    libc.prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0)
    libc.prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, CAP_SYS_NICE, 0, 0)
    header = _CapHeader(LINUX_CAPABILITY_VERSION_3, 0)
    data = (_CapData * 2)()
    if libc.capget(ctypes.byref(header), data) == 0 and data[0].inheritable & (1 << CAP_SYS_NICE):
        data[0].inheritable &= ~(1 << CAP_SYS_NICE)
        libc.capset(ctypes.byref(header), data)


def hold():
    """Programs started from here on cannot raise their priority above this
    process's. Linux only; elsewhere nothing is done."""
    if not sys.platform.startswith("linux"):
        return
    # RLIMIT_NICE r lets a process lower its nice value down to 20 - r.
    ceiling = 20 - os.getpriority(os.PRIO_PROCESS, 0)
    soft, hard = resource.getrlimit(resource.RLIMIT_NICE)
    limit = lambda value: ceiling if value == resource.RLIM_INFINITY else min(value, ceiling)  # noqa: E731
    resource.setrlimit(resource.RLIMIT_NICE, (limit(soft), limit(hard)))
    _drop_nice_capability()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: priority_ceiling.py COMMAND [ARGUMENT...]")
    hold()
    os.execvp(sys.argv[1], sys.argv[1:])
