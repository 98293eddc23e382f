"""Tests of where the pointproto command writes (-o over regular files,
links, FIFOs, devices, standard output, read-only folders and full disks)
and of how it ends on a signal: real signals sent to a real child process,
in the middle of writing its output and in the middle of a matrix and of a
prototype.

Environment: POINTPROTO_CLI (the command), POINTPROTO_SOURCE (the source
tree; the command runs there).
"""

import os
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

CLI = os.environ["POINTPROTO_CLI"]
SOURCE = Path(os.environ["POINTPROTO_SOURCE"])
TRIALS = "examples/data/trials.txt"
MATRIX = ["matrix", "--metric", "vp", TRIALS, "--format", "csv"]
IS_ROOT = os.geteuid() == 0


def run(args, **kw):
    kw.setdefault("capture_output", True)
    return subprocess.run([CLI] + args, cwd=SOURCE, text=True, timeout=120, **kw)


def expected():
    p = run(MATRIX)
    assert p.returncode == 0, p.stderr
    return p.stdout


def umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


class Mount:
    """A tmpfs mounted on a fresh folder (root only), removed on exit."""

    def __init__(self, options):
        self.options = options

    def __enter__(self):
        self.folder = tempfile.mkdtemp()
        p = subprocess.run(["mount", "-t", "tmpfs", "-o", self.options, "tmpfs", self.folder],
                           capture_output=True)
        if p.returncode != 0:
            os.rmdir(self.folder)
            raise unittest.SkipTest("tmpfs cannot be mounted here")
        return Path(self.folder)

    def remount(self, options):
        subprocess.run(["mount", "-o", "remount," + options, self.folder], check=True)

    def __exit__(self, *exc):
        subprocess.run(["umount", self.folder], check=True)
        os.rmdir(self.folder)


class OutputTargets(unittest.TestCase):
    def test_regular_files_links_and_modes(self):
        want = expected()
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            # A new name: 0666 less the umask, no temporary file left.
            new = folder / "new.csv"
            self.assertEqual(run(MATRIX + ["-o", str(new)]).returncode, 0)
            self.assertEqual(new.read_text(), want)
            self.assertEqual(stat.S_IMODE(new.stat().st_mode), 0o666 & ~umask())

            # An existing 0600 file keeps its mode.
            private = folder / "private.csv"
            private.write_text("old\n")
            private.chmod(0o600)
            self.assertEqual(run(MATRIX + ["-o", str(private)]).returncode, 0)
            self.assertEqual((private.read_text(), stat.S_IMODE(private.stat().st_mode)), (want, 0o600))

            # A relative link: the link stays, the file it names gets the output.
            (folder / "sub").mkdir()
            target = folder / "sub" / "target.csv"
            target.write_text("old\n")
            target.chmod(0o640)
            link = folder / "link.csv"
            link.symlink_to("sub/target.csv")
            chain = folder / "chain.csv"
            chain.symlink_to("link.csv")
            self.assertEqual(run(MATRIX + ["-o", str(chain)]).returncode, 0)
            self.assertTrue(link.is_symlink() and chain.is_symlink())
            self.assertEqual((target.read_text(), stat.S_IMODE(target.stat().st_mode)), (want, 0o640))
            # A dangling link: the file it names is created.
            dangling = folder / "dangling.csv"
            dangling.symlink_to("sub/later.csv")
            self.assertEqual(run(MATRIX + ["-o", str(dangling)]).returncode, 0)
            self.assertTrue(dangling.is_symlink())
            self.assertEqual((folder / "sub" / "later.csv").read_text(), want)

            # A folder is refused, and left alone.
            p = run(MATRIX + ["-o", str(folder / "sub")])
            self.assertEqual(p.returncode, 1)
            self.assertIn("Is a directory", p.stderr)
            self.assertEqual(sorted(os.listdir(folder)),
                             ["chain.csv", "dangling.csv", "link.csv", "new.csv", "private.csv", "sub"])
            self.assertEqual(sorted(os.listdir(folder / "sub")), ["later.csv", "target.csv"])

    def test_fifo_with_a_reader_gets_the_output(self):
        want = expected()
        with tempfile.TemporaryDirectory() as folder:
            fifo = Path(folder) / "pipe"
            os.mkfifo(fifo)
            got = []
            reader = threading.Thread(target=lambda: got.append(fifo.read_text()))
            reader.start()
            p = run(MATRIX + ["-o", str(fifo)])
            reader.join(30)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(got, [want])
            self.assertTrue(stat.S_ISFIFO(fifo.lstat().st_mode))
            self.assertEqual(os.listdir(folder), ["pipe"])

    def test_standard_output_by_name(self):
        want = expected()
        self.assertEqual(run(MATRIX + ["-o", "-"]).stdout, want)
        with tempfile.TemporaryDirectory() as folder:
            # /dev/stdout is the descriptor the shell opened: a file opened for
            # appending keeps its inode and what it held.
            out = Path(folder) / "out.csv"
            out.write_text("before\n")
            inode = out.stat().st_ino
            for name in ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"):
                with self.subTest(name=name), open(out, "a") as f:
                    self.assertEqual(run(MATRIX + ["-o", name], stdout=f, capture_output=False,
                                         stderr=subprocess.PIPE).returncode, 0)
            self.assertEqual(out.read_text(), "before\n" + want * 3)
            self.assertEqual(out.stat().st_ino, inode)
            self.assertEqual(os.listdir(folder), ["out.csv"])

    @unittest.skipUnless(IS_ROOT, "mknod needs root")
    def test_character_devices_stay_devices(self):
        with tempfile.TemporaryDirectory() as folder:
            null, full = Path(folder) / "null", Path(folder) / "full"
            os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
            p = run(MATRIX + ["-o", str(null)])
            self.assertEqual(p.returncode, 0, p.stderr)
            p = run(MATRIX + ["-o", str(full)])
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stderr, f"pointproto: {full}: cannot write: No space left on device\n")
            for device in (null, full):
                self.assertTrue(stat.S_ISCHR(device.lstat().st_mode))
            self.assertEqual(sorted(os.listdir(folder)), ["full", "null"])

    def test_read_only_folder_is_an_error_and_the_old_file_stays(self):
        def check(folder):
            old = folder / "m.csv"
            p = run(MATRIX + ["-o", str(old)])
            self.assertEqual(p.returncode, 1)
            self.assertTrue(p.stderr.startswith(f"pointproto: {old}: cannot create a temporary file beside it: "),
                            p.stderr)
            self.assertEqual(old.read_text(), "keep me\n")
            self.assertEqual(os.listdir(folder), ["m.csv"])

        if IS_ROOT:
            # Permissions do not stop root; a read-only mount does.
            mount = Mount("size=1m")
            with mount as folder:
                (folder / "m.csv").write_text("keep me\n")
                mount.remount("ro")
                check(folder)
        else:
            with tempfile.TemporaryDirectory() as folder:
                folder = Path(folder)
                (folder / "m.csv").write_text("keep me\n")
                folder.chmod(0o555)
                try:
                    check(folder)
                finally:
                    folder.chmod(0o755)

    @unittest.skipUnless(IS_ROOT, "mounting a tmpfs needs root")
    def test_full_disk_is_an_error_and_the_old_file_stays(self):
        with Mount("size=64k") as folder:
            old = folder / "m.csv"
            old.write_text("keep me\n")
            # 400 trains: a condensed matrix of about 1 MB, far more than 64 KiB.
            trains = folder / "t.txt"
            trains.write_text("".join(f"{i % 97 / 10}\n" for i in range(400)))
            args = ["matrix", "--metric", "vp", "--format", "csv", str(trains), "-o", str(old)]
            p = run(args)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stderr, f"pointproto: {old}: cannot write: No space left on device\n")
            self.assertEqual(old.read_text(), "keep me\n")
            self.assertEqual(sorted(os.listdir(folder)), ["m.csv", "t.txt"])


def many_trains(folder, n):
    path = Path(folder) / "many.txt"
    path.write_text("".join(f"{i % 1000 / 1000} {1 + i % 7}\n" for i in range(n)))
    return str(path)


class Signals(unittest.TestCase):
    def test_a_signal_while_writing_removes_the_temporary_file(self):
        with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as folder:
            # About 60 MB of CSV: the write lasts long enough to be caught.
            trains = many_trains(data, 2400)
            old = Path(folder) / "m.csv"
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(signal=sig.name):
                    old.write_text("keep me\n")
                    for attempt in range(5):
                        p = subprocess.Popen([CLI, "matrix", "--metric", "vp", "--format", "csv", trains,
                                              "-o", str(old)], cwd=SOURCE, stderr=subprocess.PIPE)
                        caught = False
                        while p.poll() is None:
                            if len(os.listdir(folder)) > 1:
                                p.send_signal(sig)
                                caught = True
                                break
                        p.communicate(timeout=60)
                        if caught:
                            break
                        old.write_text("keep me\n")
                    if not caught:
                        self.skipTest("the write never lasted long enough to be caught")
                    self.assertEqual(p.returncode, -sig)
                    self.assertEqual(os.listdir(folder), ["m.csv"])
                    self.assertEqual(old.read_text(), "keep me\n")

    def interrupt_when_running(self, args, folder):
        """Starts the command with --progress, sends SIGINT once it reports
        progress and returns (status, seconds from the signal to its end)."""
        p = subprocess.Popen([CLI] + args + ["--progress", "-o", str(Path(folder) / "out")], cwd=SOURCE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        line = p.stderr.readline()
        self.assertTrue(line.startswith("progress: "), line)
        self.assertIsNone(p.poll(), "the run ended before the signal")
        sent = time.monotonic()
        p.send_signal(signal.SIGINT)
        p.wait(timeout=30)
        elapsed = time.monotonic() - sent
        p.stderr.close()
        return p.returncode, elapsed

    def test_ctrl_c_ends_a_matrix_and_a_prototype_within_a_second(self):
        with tempfile.TemporaryDirectory() as data:
            long_trains = Path(data) / "long.txt"
            long_trains.write_text("".join(" ".join(f"{(k * 37 + i * 11) % 5000 / 10:.1f}" for k in range(300))
                                           + "\n" for i in range(60)))
            cases = [
                ("matrix", ["matrix", "--metric", "vp", "--threads", "2", many_trains(data, 20000)]),
                ("prototype", ["prototype", "--method", "vp", str(long_trains)]),
            ]
            for name, args in cases:
                with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                    status, elapsed = self.interrupt_when_running(args, folder)
                    self.assertEqual(status, -signal.SIGINT)
                    self.assertLess(elapsed, 1.0)
                    self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
