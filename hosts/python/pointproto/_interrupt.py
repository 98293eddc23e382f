"""Ctrl-C during a library call.

Python runs a signal's handler between two bytecodes of the main thread, so
the default handler of SIGINT raises KeyboardInterrupt at the first line of
any Python code run during a call: inside a ctypes callback that is before
the callback's own try block, where ctypes can only print the exception and
return 0, and the call goes on. For the length of one call, `Interrupts`
therefore puts a handler in place that only notes the signal; the library's
progress callback reads the note and asks the run to stop, and once the call
has returned the interrupt is raised in the caller (or handed to the
handler that was in place, when the caller had installed their own).
"""

import ctypes
import signal
import threading

from . import _batch


class Interrupts:
    """Holds Ctrl-C for the duration of a `with` block.

    Only the main thread can install a handler (and only it receives
    KeyboardInterrupt); elsewhere, or when SIGINT is ignored or left to the
    system's default action, the block runs unchanged.

    Attributes
    ----------
    requested : bool
        True once SIGINT arrived during the block.
    """

    def __init__(self):
        self.requested = False
        self._previous = None
        self._frame = None

    def _note(self, signum, frame):
        self.requested = True
        self._frame = frame

    def __enter__(self):
        if threading.current_thread() is threading.main_thread():
            previous = signal.getsignal(signal.SIGINT)
            if callable(previous):
                self._previous = previous
                signal.signal(signal.SIGINT, self._note)
        return self

    def __exit__(self, kind, value, traceback):
        previous, self._previous = self._previous, None
        if previous is not None:
            signal.signal(signal.SIGINT, previous)
        # An exception raised by the block itself stays the one reported.
        if self.requested and kind is None:
            self.deliver(previous)
        return False

    def deliver(self, previous):
        """Acts on a noted SIGINT as the handler in place before would have."""
        if previous is None or previous is signal.default_int_handler:
            raise KeyboardInterrupt
        previous(signal.SIGINT, self._frame)


class RunControl:
    """The run control of one library call: threads and a progress callback
    that moves the bar and stops the run on Ctrl-C (noted by `interrupts`)
    or when the bar itself fails. The callback cannot raise: ctypes would
    print such an exception and carry on."""

    def __init__(self, threads, bar, interrupts):
        self.failure = None

        def progress(done, total, _):
            if interrupts.requested:
                return 1
            try:
                bar.update(done - bar.n)
                return 0
            except BaseException as error:  # handed to the caller after the run
                self.failure = error
                return 1

        self.callback = _batch.PROGRESS(progress)
        self.run = _batch.Run(threads, self.callback, None)

    def raise_failure(self):
        """Raises what the bar raised, even during the last report, after
        which the run itself had finished."""
        if self.failure is not None:
            raise self.failure


def call(threads, bar, entry, *args):
    """Calls a library entry point with a run control as its argument after
    args (the outputs and the refusal follow it), Ctrl-C held for the length
    of the call; returns its status and the control."""
    with Interrupts() as interrupts:
        control = RunControl(threads, bar, interrupts)
        status = entry(*args, ctypes.byref(control.run))
    return status, control
