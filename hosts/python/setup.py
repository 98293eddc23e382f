"""Copies the shared libraries the package was built with into it.

The libraries come from POINTPROTO_LIB_DIR, else from the release build of
this repository (build/release/lib). scripts/python-package.sh builds them
and installs the package.
"""

import os
import shutil
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

LIBRARIES = ("libpointproto.so", "libpointproto_batch.so")


def library_dir():
    given = os.environ.get("POINTPROTO_LIB_DIR")
    if given:
        return Path(given)
    return Path(__file__).resolve().parents[2] / "build" / "release" / "lib"


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        source = library_dir()
        target = Path(self.build_lib) / "pointproto" / "_libs"
        target.mkdir(parents=True, exist_ok=True)
        for name in LIBRARIES:
            path = source / name
            if not path.is_file():
                raise SystemExit(f"{path} is missing: build the libraries first "
                                 "(cmake --preset release && cmake --build --preset release), "
                                 "or set POINTPROTO_LIB_DIR")
            # The file itself, not a version link.
            shutil.copyfile(path.resolve(), target / name)


class BinaryDistribution(Distribution):
    """The package carries machine code: a platform wheel, not a pure one."""

    def has_ext_modules(self):
        return True


setup(packages=["pointproto"], cmdclass={"build_py": BuildWithLibraries},
      distclass=BinaryDistribution)
