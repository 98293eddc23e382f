"""Progress display: a tqdm bar when tqdm is installed, else a counter on stderr."""

import sys
import time

_UNSET = object()
_tqdm = _UNSET  # tqdm's bar class, imported on the first bar shown; None without tqdm


def _tqdm_class():
    global _tqdm
    if _tqdm is _UNSET:
        try:
            from tqdm.auto import tqdm as _tqdm
        except ImportError:  # tqdm is optional
            _tqdm = None
    return _tqdm


class _Counter:
    """The stand-in for tqdm: 'desc: done/total' on stderr, at most every 0.2 s."""

    def __init__(self, total, desc):
        self.total, self.desc, self.n, self._shown = total, desc, 0, 0.0

    def update(self, n=1):
        self.n += n
        now = time.monotonic()
        if now - self._shown >= 0.2 or (self.total is not None and self.n >= self.total):
            self._shown = now
            self.refresh()

    def refresh(self):
        total = "?" if self.total is None else self.total
        sys.stderr.write(f"\r{self.desc}: {self.n}/{total}")
        sys.stderr.flush()

    def close(self):
        self.refresh()
        sys.stderr.write("\n")


class _Silent:
    n = 0

    def update(self, n=1):
        self.n += n

    def refresh(self):
        pass

    def close(self):
        pass


def bar(enabled, total, desc, unit="it"):
    """A progress bar of `total` steps, or one that shows nothing."""
    if not enabled:
        return _Silent()
    tqdm = _tqdm_class()
    if tqdm is not None:
        return tqdm(total=total, desc=desc, unit=unit)
    return _Counter(total, desc)
