"""Files of spike trains, one train per line: times separated by spaces,
tabs or commas, lines starting with # skipped, a lone - an empty train. A
blank line is skipped (blank="skip", the default, which stored files rely
on) or is an empty train (blank="empty": train k is line k, as in PySpike's
text files). The command-line tool reads the same files the same way
(--blank-lines skip|empty)."""

import os
import re

import numpy as np

_SEPARATORS = re.compile(r"[\s,]+")


def load_trains(path, blank="skip", edges=None, comment="#"):
    """Reads a file of spike trains, one per line.

    Parameters
    ----------
    path : str or os.PathLike
        The file (text, UTF-8).
    blank : {"skip", "empty"}
        What a blank line is: skipped (the default) or an empty train.
    edges : (float, float), optional
        The observation window (t_start, t_stop): a time outside it is
        refused rather than dropped. The trains are plain arrays and do
        not keep it: for metric "vanrossum" give time_stop=edges[1] (one
        end for every train) to the matrices.
    comment : str
        Lines starting with it are skipped either way.

    Returns
    -------
    list of numpy.ndarray
        One float64 array per train, its times in the file's order.

    Raises
    ------
    ValueError
        A field that is not a number, a time that is not finite or outside
        edges, blank other than "skip" or "empty".

    Examples
    --------
    >>> import pointproto as pp
    >>> with open("spikes.txt", "w") as f:
    ...     _ = f.write("0.1 0.5\\n\\n-\\n0.3\\n")
    >>> [t.tolist() for t in pp.load_trains("spikes.txt")]
    [[0.1, 0.5], [], [0.3]]
    >>> len(pp.load_trains("spikes.txt", blank="empty"))
    4
    """
    if blank not in ("skip", "empty"):
        raise ValueError(f'blank must be "skip" or "empty", not {blank!r}')
    window = None
    if edges is not None:
        if len(edges) != 2 or not float(edges[0]) <= float(edges[1]):
            raise ValueError(f"edges must be a pair t_start <= t_stop, not {edges!r}")
        window = (float(edges[0]), float(edges[1]))
    trains = []
    with open(os.fspath(path), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if comment and text.startswith(comment):
                continue
            if not text:
                if blank == "empty":
                    trains.append(np.empty(0))
                continue
            if text == "-":
                trains.append(np.empty(0))
                continue
            fields = [x for x in _SEPARATORS.split(text) if x]
            try:
                times = np.array([float(x) for x in fields], dtype=np.float64)
            except ValueError:
                bad = next(x for x in fields if not _is_number(x))
                raise ValueError(f"{os.fspath(path)}:{number}: {bad!r} is not a time") from None
            if not np.all(np.isfinite(times)):
                raise ValueError(f"{os.fspath(path)}:{number}: a time is not finite")
            if window is not None and times.size and (times.min() < window[0]
                                                      or times.max() > window[1]):
                raise ValueError(f"{os.fspath(path)}:{number}: a time lies outside edges "
                                 f"{window}")
            trains.append(times)
    return trains


def _is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def save_trains(path, trains):
    """Writes spike trains one per line, in the form load_trains and the
    command read back to the bit (shortest round-trip decimals); an empty
    train is written as -, so the file reads the same with either blank
    rule.

    Parameters
    ----------
    path : str or os.PathLike
    trains : sequence of array_like
        The trains (numbers or neo.SpikeTrain, written in their own unit).

    Raises
    ------
    ValueError
        A time that is not finite.

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.save_trains("out.txt", [[0.1, 0.25], []])
    >>> open("out.txt").read()
    '0.1 0.25\\n-\\n'
    """
    lines = []
    for k, train in enumerate(trains):
        times = np.asarray(getattr(train, "magnitude", train), dtype=np.float64).reshape(-1)
        if not np.all(np.isfinite(times)):
            raise ValueError(f"trains[{k}] has a time that is not finite")
        lines.append(" ".join(repr(float(t)) for t in times) if times.size else "-")
    with open(os.fspath(path), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
