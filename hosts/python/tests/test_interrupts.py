"""Ctrl-C: a real SIGINT sent to a child Python process in the middle of a
long call (a matrix, a prototype) reaches it as KeyboardInterrupt within a
second, without ctypes' "Exception ignored" report; the call's threads
stop, and the process goes on to compute and exit 0."""

import os
import select
import signal
import subprocess
import sys
import textwrap
import time

import pytest

CHILD = textwrap.dedent("""
    import signal, sys, time
    import numpy as np
    import pointproto as pp

    # Ctrl-C as in a terminal, even when the tests themselves were started
    # with SIGINT ignored (a background job of a shell), which Python keeps.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    case = sys.argv[1]
    rng = np.random.default_rng(7)
    # Each call below takes tens of seconds on two cores.
    trains = [np.sort(rng.uniform(0, 100, 400)) for _ in range(2000)]
    # Many short steps (a prototype stops at the end of the step under way).
    short = [np.sort(rng.uniform(0, 100, 300)) for _ in range(30)]
    long_calls = {
        "pairwise": lambda: pp.pairwise_distances(trains, shift_cost=2, n_jobs=2),
        "pairwise-progress": lambda: pp.pairwise_distances(trains, shift_cost=2, n_jobs=2,
                                                           progress=True),
        "cross": lambda: pp.cross_distances(trains, trains[:1000], shift_cost=2, n_jobs=2),
        "vp-prototype": lambda: pp.vp_prototype(short, shift_cost=2),
        "msu-prototype-progress": lambda: pp.msu_prototype(short, shift_cost=2, progress=True),
    }

    class Mine(Exception):
        pass

    def own_handler(signum, frame):
        raise Mine

    if case.endswith("own-handler"):  # the caller's handler is the one called
        signal.signal(signal.SIGINT, own_handler)
        case = case[:-len("-own-handler")]
        expected = Mine
    else:
        expected = KeyboardInterrupt
    print("ready", flush=True)
    try:
        long_calls[case]()
        print("finished", flush=True)
    except expected:
        print("interrupted", flush=True)
    assert signal.getsignal(signal.SIGINT) in (own_handler, signal.default_int_handler)
    # No thread of the stopped call keeps a core busy.
    cpu = time.process_time()
    time.sleep(0.5)
    assert time.process_time() - cpu < 0.2, "a thread of the stopped call still runs"
    small = pp.pairwise_distances(trains[:3], shift_cost=2)
    assert small.shape == (3, 3) and small[0, 1] > 0
    print("went on", flush=True)
""")


def line(stream, timeout):
    """The next line the child writes, or None after timeout seconds."""
    ready, _, _ = select.select([stream], [], [], timeout)
    return stream.readline().strip() if ready else None


def interrupt_child(case):
    """Starts the child on `case`, sends SIGINT once it is inside the call;
    returns (seconds until it reported the interrupt, what it printed after,
    its exit status, its stderr)."""
    child = subprocess.Popen([sys.executable, "-c", CHILD, case], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        assert line(child.stdout, 60) == "ready"
        time.sleep(0.5)  # well inside the call
        sent = time.monotonic()
        os.kill(child.pid, signal.SIGINT)
        first = line(child.stdout, 5)
        took = time.monotonic() - sent
        if first is None:  # still computing: no need to wait for the rest
            return took, [first], None, ""
        said = [first, line(child.stdout, 20)]
        status = child.wait(20)
        return took, said, status, child.stderr.read()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


@pytest.mark.parametrize("case", ["pairwise", "pairwise-progress", "cross", "vp-prototype",
                                  "msu-prototype-progress", "pairwise-own-handler"])
def test_sigint_stops_a_long_call_within_a_second(case):
    took, said, status, stderr = interrupt_child(case)
    assert said == ["interrupted", "went on"], stderr
    assert took < 1.0
    assert status == 0, stderr
    assert "Exception ignored" not in stderr
