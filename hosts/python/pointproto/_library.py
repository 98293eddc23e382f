"""Where the package finds its two shared libraries.

An installed package carries the libraries it was built with in its own
folder ``pointproto/_libs/``; nothing else is needed. A checkout that was not
installed falls back to the release build of the repository
(``build/release/lib``). The environment variables POINTPROTO_LIBRARY and
POINTPROTO_BATCH_LIBRARY name other files, for testing a fresh build without
installing it.
"""

import os
from pathlib import Path

_HERE = Path(__file__).resolve().parent

CORE = ("libpointproto.so", "POINTPROTO_LIBRARY")
BATCH = ("libpointproto_batch.so", "POINTPROTO_BATCH_LIBRARY")


def candidates(which):
    """The paths tried for one library, in order."""
    name, env = which
    override = os.environ.get(env)
    if override:
        return [Path(override)]
    return [_HERE / "_libs" / name, _HERE.parents[2] / "build" / "release" / "lib" / name]


def find(which):
    """The first existing path of the library, or OSError listing the paths tried."""
    tried = candidates(which)
    for path in tried:
        if path.is_file():
            return str(path)
    raise OSError(f"{which[0]} not found; tried: " + ", ".join(str(p) for p in tried)
                  + ". Install the package with scripts/python-package.sh.")
