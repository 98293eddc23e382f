"""How much memory a call may use, read before anything large is allocated.

A request the system grants lazily (Linux overcommits) is only paid for
when its pages are touched, and a process over its container's limit is
then ended by the kernel (SIGKILL) rather than told. The guards therefore
compare the memory a call will hold at its peak with the smallest of:

- the machine's physical memory (sysconf);
- the memory limit of the process's control group, version 2
  (``memory.max``) or version 1 (``memory.limit_in_bytes``), the smallest
  over the group and the groups above it;
- the address-space limit (RLIMIT_AS) less the address space already
  mapped (a process cannot map past it at all).
"""

import os
import resource
from dataclasses import dataclass


@dataclass(frozen=True)
class Limit:
    """A memory limit: bytes a call may still use, and where the figure
    comes from."""
    nbytes: int
    source: str


def physical():
    """The machine's physical memory, or None when it cannot be told."""
    try:
        return Limit(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES"), "physical memory")
    except (ValueError, OSError, AttributeError):  # pragma: no cover
        return None


def _read_number(path):
    try:
        with open(path) as f:
            text = f.read().strip()
    except OSError:
        return None
    return int(text) if text.isdigit() else None  # "max": no limit


def cgroup(proc="/proc/self", mount="/sys/fs/cgroup"):
    """The smallest memory limit of the process's control groups (v2 and
    v1) and their ancestors, or None without one.

    proc and mount name the process's /proc folder and the cgroup file
    system's mount point (other folders for testing).
    """
    try:
        with open(os.path.join(proc, "cgroup")) as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    found = []
    for line in lines:
        parts = line.split(":", 2)
        if len(parts) != 3:
            continue
        _, controllers, path = parts
        if controllers == "":
            places, name = [mount, os.path.join(mount, "unified")], "memory.max"
        elif "memory" in controllers.split(","):
            places, name = [os.path.join(mount, "memory"), mount], "memory.limit_in_bytes"
        else:
            continue
        for base in places:
            base = os.path.normpath(base)
            if not os.path.isdir(base):
                continue
            folder = os.path.normpath(os.path.join(base, path.lstrip("/")))
            if not os.path.isdir(folder):
                folder = base  # inside a cgroup namespace the group is the mount's root
            # The group and every group above it, up to the mount point.
            while True:
                value = _read_number(os.path.join(folder, name))
                if value is not None:
                    found.append(Limit(value, f"the control group's limit ({name} in {folder})"))
                if folder == base or len(folder) <= len(base):
                    break
                folder = os.path.dirname(folder)
            break
    return min(found, key=lambda limit: limit.nbytes, default=None)


def _mapped():
    """Bytes of address space the process has mapped (VmSize)."""
    try:
        with open("/proc/self/statm") as f:
            return int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


def address_space():
    """What the address-space limit (RLIMIT_AS) leaves, or None without one."""
    soft, _ = resource.getrlimit(resource.RLIMIT_AS)
    if soft == resource.RLIM_INFINITY:
        return None
    return Limit(max(soft - _mapped(), 0), "the address-space limit (RLIMIT_AS) less what is "
                 "mapped already")


def available():
    """The smallest of the limits above, or None when none can be told."""
    limits = [limit for limit in (physical(), cgroup(), address_space()) if limit is not None]
    return min(limits, key=lambda limit: limit.nbytes, default=None)


def check(nbytes, what, hint=""):
    """Raises MemoryError when a call whose peak holds nbytes would pass
    the smallest memory limit, before the library tries to allocate it."""
    limit = available()
    if limit is not None and nbytes > limit.nbytes:
        raise MemoryError(f"{what} needs {nbytes} bytes, more than the {limit.nbytes} of "
                          f"{limit.source}{hint}")
