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

import signal
import threading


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
