"""Builds the package with the library's own CMake build.

The package is pure Python over two shared libraries, libpointproto.so and
libpointproto_batch.so, which it loads with ctypes from pointproto/_libs/.
build_ext compiles them with CMake from the library's sources: the folder
libsrc/ of a source distribution, or the repository around hosts/python in a
clone. POINTPROTO_LIB_DIR names a folder of libraries already built instead
(scripts/python-package.sh passes the release build of the clone).

The libraries are then made self-contained, so that a wheel runs where only
the C and C++ runtime is installed: every shared library they need outside
that runtime (Highway's libhwy.so.1) is copied next to them under a name of
its own, with its licence, and every copy finds the others by $ORIGIN. The
wheel's platform tag is the oldest glibc whose C and C++ runtime provide the
symbol versions the copies need (the vector kernels choose their instruction
set at run time, so the code needs only the x86-64 baseline); it is tagged
for any Python 3 (ctypes, no extension module). Without patchelf, or with
compiler flags beyond the baseline, the package still builds and works here,
and the wheel is tagged linux_<machine>: for this system only.
"""

import hashlib
import os
import platform
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist
from setuptools.dist import Distribution

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: pip builds one with its own
    bdist_wheel = None

HERE = Path(__file__).resolve().parent
LIBRARIES = {"libpointproto.so": "pointproto", "libpointproto_batch.so": "pointproto_batch"}
# The library's part of the repository that a source distribution carries.
LIBRARY_TREE = ("CMakeLists.txt", "cmake", "include", "src")
# What every Linux system has: glibc and the GNU C++ runtime.
RUNTIME = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2"}
# The oldest manylinux base whose libstdc++ provides GLIBCXX_3.4.N, by N:
# CentOS 7 (GCC 4.8), AlmaLinux 8 (GCC 8), AlmaLinux 9 (GCC 11),
# Ubuntu 22.04 (GCC 12).
GLIBCXX_BASE = ((19, (2, 17)), (25, (2, 28)), (29, (2, 34)), (30, (2, 35)))


def source_root():
    """The folder with the library's CMakeLists.txt: libsrc/ of an sdist, else the clone."""
    for root in (HERE / "libsrc", HERE.parents[1]):
        if (root / "CMakeLists.txt").is_file() and (root / "include" / "pointproto.h").is_file():
            return root
    raise SystemExit("pointproto: the library's sources are missing (no libsrc/ and no "
                     "repository around hosts/python)")


def header_version():
    """The version the C header states (POINTPROTO_VERSION), the package's one version."""
    text = (source_root() / "include" / "pointproto.h").read_text()
    found = re.search(r'^#define POINTPROTO_VERSION "([0-9]+\.[0-9]+\.[0-9]+)"$', text, re.M)
    if not found:
        raise SystemExit("pointproto: include/pointproto.h states no POINTPROTO_VERSION")
    return found.group(1)


def run(command, **kwargs):
    print("+ " + " ".join(str(part) for part in command), flush=True)
    return subprocess.run([str(part) for part in command], check=True, **kwargs)


def needed(path):
    """The DT_NEEDED names of a shared library."""
    out = subprocess.run(["readelf", "-d", str(path)], check=True, capture_output=True,
                         text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def resolved(path):
    """Where the loader finds each library the file needs, by name."""
    out = subprocess.run(["ldd", str(path)], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = re.match(r"\s*(\S+) => (\S+)", line)
        if parts:
            found[parts.group(1)] = parts.group(2)
    return found


def symbol_versions(path):
    """The (name, numbers) of the GLIBC_ and GLIBCXX_ versions a file needs."""
    out = subprocess.run(["readelf", "-V", "-W", str(path)], check=True, capture_output=True,
                         text=True).stdout
    return {(name, tuple(int(n) for n in numbers.split(".")))
            for name, numbers in re.findall(r"Name: (GLIBC|GLIBCXX)_([0-9.]+)", out)}


def licence_of(path):
    """The copyright file of the Debian package that installed a library, if any."""
    try:
        owner = subprocess.run(["dpkg-query", "-S", str(Path(path).resolve())], check=True,
                               capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    package = owner.split(":")[0]
    copyright_file = Path("/usr/share/doc") / package / "copyright"
    return copyright_file if copyright_file.is_file() else None


def make_self_contained(folder):
    """Copies in what the libraries in folder need beyond the runtime; $ORIGIN run paths."""
    ours = set(LIBRARIES)
    renamed = {}
    pending = sorted(ours)
    while pending:
        name = pending.pop()
        path = folder / name
        for dependency, location in resolved(path).items():
            if dependency in RUNTIME or dependency in ours or dependency in renamed:
                continue
            if dependency not in needed(path):
                continue  # needed by a dependency, handled when that one is copied
            if not Path(location).is_file():
                raise SystemExit(f"pointproto: {name} needs {dependency}, which is not found")
            # A name of its own: another copy loaded into the same process
            # (a system libhwy of another release) is never taken for it.
            digest = hashlib.sha256(Path(location).read_bytes()).hexdigest()[:8]
            stem, _, suffix = dependency.partition(".so")
            copy = f"{stem}-{digest}.so{suffix}"
            shutil.copyfile(Path(location).resolve(), folder / copy)
            run(["patchelf", "--set-soname", copy, folder / copy])
            copyright_file = licence_of(location)
            if copyright_file is not None:
                shutil.copyfile(copyright_file, folder / f"{stem}.copyright")
            else:
                print(f"pointproto: warning: no licence file found for {location}", flush=True)
            renamed[dependency] = copy
            ours.add(copy)
            pending.append(copy)
    for name in ours:
        path = folder / name
        for old, new in renamed.items():
            if old in needed(path):
                run(["patchelf", "--replace-needed", old, new, path])
        run(["patchelf", "--set-rpath", "$ORIGIN", path])
    return sorted(ours)


def glibc_tag(folder, libraries):
    """manylinux_X_Y_<machine>: the oldest glibc that provides what the libraries need."""
    glibc, glibcxx = (2, 17), 0
    for name in libraries:
        for kind, numbers in symbol_versions(folder / name):
            if kind == "GLIBC":
                glibc = max(glibc, numbers[:2])
            elif numbers[:2] == (3, 4) and len(numbers) == 3:
                glibcxx = max(glibcxx, numbers[2])
    bases = [base for last, base in GLIBCXX_BASE if glibcxx <= last]
    if bases:
        glibc = max(glibc, bases[0])
    else:  # a newer C++ runtime than any base knows: this system's glibc
        running = tuple(int(n) for n in platform.libc_ver()[1].split(".")[:2])
        glibc = max(glibc, running)
    return f"manylinux_{glibc[0]}_{glibc[1]}_{platform.machine()}"


class BuildLibraries(build_ext):
    """Builds the two libraries with CMake (or takes them from POINTPROTO_LIB_DIR)."""

    def run(self):
        target = Path(self.build_lib) / "pointproto" / "_libs"
        if target.exists():
            shutil.rmtree(target)
        target.mkdir(parents=True)
        given = os.environ.get("POINTPROTO_LIB_DIR")
        source = Path(given) if given else self.cmake_build()
        for name in LIBRARIES:
            path = source / name
            if not path.is_file():
                raise SystemExit(f"pointproto: {path} is missing")
            shutil.copyfile(path.resolve(), target / name)  # the file, not a version link
        machine = platform.machine()
        if shutil.which("patchelf") is None:
            # Still a working install on this machine, with its own Highway.
            print("pointproto: patchelf not found: the libraries link this system's Highway "
                  "and the wheel is tagged for this system only", flush=True)
            self.distribution.pointproto_tag = f"linux_{machine}"
            return
        tag = glibc_tag(target, make_self_contained(target))
        flags = " ".join(os.environ.get(name, "") for name in ("CFLAGS", "CXXFLAGS"))
        if re.search(r"-march=(?!x86-64(\s|$))|-mavx|-msse[34]|-mfma", flags):
            # Code for more than the baseline outside Highway's dispatch.
            print(f"pointproto: built with {flags.strip()}: the wheel is tagged for this "
                  "system only", flush=True)
            tag = f"linux_{machine}"
        self.distribution.pointproto_tag = tag

    def cmake_build(self):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", source_root(), "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DPOINTPROTO_BUILD_CLI=OFF", "-DPOINTPROTO_BUILD_EXAMPLES=OFF",
                     "-DPOINTPROTO_BUILD_TESTS=OFF", "-DPOINTPROTO_BUILD_BENCH=OFF"]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        try:
            run(configure)
        except FileNotFoundError:
            raise SystemExit("pointproto: building from source needs CMake (>= 3.25), a C++20 "
                             "compiler and Highway (Debian: apt install cmake g++ libhwy-dev)")
        compile_command = ["cmake", "--build", build, "--target", *LIBRARIES.values()]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            compile_command += ["--parallel", str(os.cpu_count() or 1)]
        run(compile_command)
        return build / "lib"

    def get_outputs(self):
        return []


class SdistWithLibrary(sdist):
    """The source distribution carries the library's sources (libsrc/) and licence."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        root = source_root()
        base = Path(base_dir)
        if root != HERE / "libsrc":
            libsrc = base / "libsrc"
            for part in LIBRARY_TREE:
                if (root / part).is_dir():
                    shutil.copytree(root / part, libsrc / part,
                                    ignore=shutil.ignore_patterns("__pycache__", "*.o", "*.a", "*.so"))
                else:
                    libsrc.mkdir(parents=True, exist_ok=True)
                    shutil.copyfile(root / part, libsrc / part)
            if (root / "LICENSE").is_file() and not (base / "LICENSE").exists():
                shutil.copyfile(root / "LICENSE", base / "LICENSE")


class BinaryDistribution(Distribution):
    """The package carries machine code: a platform wheel, not a pure one."""

    pointproto_tag = None

    def has_ext_modules(self):
        return True


commands = {"build_ext": BuildLibraries, "sdist": SdistWithLibrary}

if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        """py3-none-<platform>: ctypes works from any Python 3; the platform is measured."""

        def get_tag(self):
            tag = self.distribution.pointproto_tag
            if tag is None:
                return super().get_tag()
            return "py3", "none", tag

    commands["bdist_wheel"] = PlatformWheel

options = {"license_files": ["LICENSE"]} if (HERE / "LICENSE").is_file() else {}
setup(version=header_version(), packages=["pointproto"], cmdclass=commands,
      distclass=BinaryDistribution, **options)
