"""The memory guards read the real limits: the control group's (v2 and v1,
the group's and those above it) and the address-space limit, so that a call
too large for them raises MemoryError instead of the process being killed."""

import os
import subprocess
import sys
import textwrap

import pytest

from pointproto import _memory

GiB = 2**30


def cgroup_tree(tmp_path, membership, files):
    """A fake /proc/self/cgroup and cgroup mount: files maps a path below
    the mount to its content."""
    proc = tmp_path / "proc"
    proc.mkdir()
    (proc / "cgroup").write_text(membership)
    mount = tmp_path / "cgroup"
    for path, text in files.items():
        (mount / path).parent.mkdir(parents=True, exist_ok=True)
        (mount / path).write_text(text)
    return str(proc), str(mount)


@pytest.mark.parametrize("membership, files, want", [
    # v2: the group's own limit, or a smaller one above it
    ("0::/user.slice/job\n", {"user.slice/job/memory.max": f"{GiB}\n",
                              "user.slice/memory.max": "max\n"}, GiB),
    ("0::/user.slice/job\n", {"user.slice/job/memory.max": "max\n",
                              "user.slice/memory.max": f"{2 * GiB}\n"}, 2 * GiB),
    ("0::/a/b\n", {"a/b/memory.max": f"{3 * GiB}\n", "a/memory.max": f"{5 * GiB}\n"}, 3 * GiB),
    # v2 inside a namespace: the group is the mount's root
    ("0::/\n", {"memory.max": f"{GiB}\n"}, GiB),
    ("0::/\n", {"memory.max": "max\n"}, None),
    # v1, beside other controllers
    ("4:memory:/docker/abc\n2:cpu:/docker/abc\n",
     {"memory/docker/abc/memory.limit_in_bytes": f"{4 * GiB}\n",
      "memory/docker/memory.limit_in_bytes": "9223372036854771712\n"}, 4 * GiB),
    ("4:cpuacct,memory:/x\n", {"memory/memory.limit_in_bytes": f"{GiB // 2}\n"}, GiB // 2),
    # no memory controller
    ("2:cpu:/\n", {"cpu/cpu.shares": "1024\n"}, None),
])
def test_cgroup_limits_are_read(membership, files, want, tmp_path):
    limit = _memory.cgroup(*cgroup_tree(tmp_path, membership, files))
    assert (None if limit is None else limit.nbytes) == want


CHILD = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import pointproto as pp
    from pointproto import _memory

    # Half a gibibyte more than the process has mapped already.
    mapped = _memory._mapped()
    resource.setrlimit(resource.RLIMIT_AS, (mapped + 2**29, resource.RLIM_INFINITY))
    calls = {
        "matrix": lambda: pp.pairwise_distances([[float(k)] for k in range(9000)]),
        "alignment": lambda: pp.vp_distance(np.zeros(50000), np.zeros(50000)),
        "cost table": lambda: pp.pattern_distance(np.zeros((9000, 1)), np.zeros((9000, 1))),
    }
    try:
        calls[sys.argv[1]]()
        print("computed")
    except MemoryError as error:
        print("refused:", error)
    print("went on", pp.vp_distance([0.0, 1.0], [0.5]).distance)
""")


@pytest.mark.parametrize("case", ["matrix", "alignment", "cost table"])
def test_a_call_past_the_address_space_limit_raises_memory_error(case):
    done = subprocess.run([sys.executable, "-c", CHILD, case], capture_output=True, text=True,
                          timeout=60, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    refused, went_on = done.stdout.splitlines()
    assert refused.startswith("refused:") and "RLIMIT_AS" in refused, done.stdout
    assert went_on == "went on 1.5"
