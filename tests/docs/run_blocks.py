#!/usr/bin/env python3
"""Runs every code block of README.md and docs/*.md and checks what it shows.

A fenced block's info string is a language followed by words:

  c            compiled with the build's headers and both libraries, then run
               (a block without main() is wrapped in one, its #include lines
               kept at the top)
  python       run by /usr/bin/python3; the blocks of one file are one session
  r            run by Rscript; the blocks of one file are one session
  console      lines "$ command" run by bash, each followed by the output it
               must print (standard output and error); a last line "[exit N]"
               expects exit status N instead of 0
  sh, bash     run by bash -e, which must exit with status 0
  output       the standard output the block just before it must print
  ... norun    (any language) shown only, never run: install commands, builds
  ... file=F   saved as F in the work folder for the blocks after it, not run

Any other language (text, cmake, json, csv, ...) is shown only. Every file
gets its own work folder outside the clone, where the repository's top-level
entries (examples/, include/, ...) appear as links and build/NAME/lib and
build/NAME/bin lead to the build under test, so the blocks read what a reader
of the clone reads and write only into the work folder. Failures name the
file and the line of the block.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
from dataclasses import dataclass, field
from pathlib import Path

FENCE = re.compile(r"^(?P<indent> *)(?P<fence>```+|~~~+)(?P<info>.*)$")
RUNNABLE = {"c", "python", "r", "console", "sh", "bash"}
SESSION_SECONDS = 600
STEP_SECONDS = 120
# Address space of every process a block starts (bytes): a block that asks for
# more fails where it runs instead of pressing on a shared machine.
MEMORY_LIMIT = int(os.environ.get("POINTPROTO_DOCS_MEMORY", 8 << 30))


def limit_memory():
    import resource
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
# A shell block that builds, installs or runs the project's scripts would work on
# the clone through the links of the work folder: such a block must say norun.
UNSAFE = re.compile(r"\b(cmake|cpack|ctest|make|apt|apt-get|dpkg|pip|pip3|R CMD|install\.packages|sudo|git)\b"
                    r"|scripts/|python3? -m (pip|build)")


@dataclass
class Block:
    path: str          # as shown in messages, relative to the repository
    line: int          # line of the first line of code (after the fence)
    lang: str
    words: list
    code: str
    expected: str = None   # the output block that follows, if any
    expected_line: int = 0
    attrs: dict = field(default_factory=dict)

    @property
    def where(self):
        return f"{self.path}:{self.line}"


def parse(path, text):
    """The fenced blocks of a markdown text, output blocks attached to the block before."""
    blocks = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, info = m.group("fence"), m.group("info").strip()
        indent = len(m.group("indent"))
        start = i + 1          # index of the first line of code; its line number is start + 1
        j = start
        while j < len(lines) and not lines[j].strip().startswith(fence[0] * len(fence)):
            j += 1
        if j == len(lines):
            raise SystemExit(f"{path}:{i + 1}: a code block is never closed")
        body = "\n".join(line[indent:] if line[:indent].strip() == "" else line
                         for line in lines[start:j])
        if body:
            body += "\n"
        words = info.split()
        lang = words[0].lower() if words else ""
        attrs = dict(w.split("=", 1) for w in words[1:] if "=" in w)
        flags = [w for w in words[1:] if "=" not in w]
        if lang == "output":
            if not blocks or blocks[-1].expected is not None or blocks[-1].lang not in ("c", "python", "r", "sh", "bash"):
                raise SystemExit(f"{path}:{start + 1}: an output block must follow a c, python, r or sh block")
            blocks[-1].expected = body
            blocks[-1].expected_line = start + 1
        else:
            blocks.append(Block(path, start + 1, lang, flags, body, attrs=attrs))
        i = j + 1
    return blocks


def runs(block):
    return block.lang in RUNNABLE and "norun" not in block.words and "file" not in block.attrs


def same_output(got, expected):
    norm = lambda s: "\n".join(line.rstrip() for line in s.strip("\n").split("\n"))
    return norm(got) == norm(expected)


def mismatch(block, got, expected, line=None):
    return (f"{block.path}:{line or block.expected_line or block.line}: {block.lang} block of line "
            f"{block.line} printed\n{textwrap.indent(got.rstrip() or '(nothing)', '    ')}\n"
            f"  instead of\n{textwrap.indent(expected.rstrip() or '(nothing)', '    ')}")


class Runner:
    def __init__(self, args):
        self.args = args
        self.root = Path(args.source).resolve()
        self.libdir = Path(args.libdir).resolve()
        self.bindir = Path(args.bindir).resolve() if args.bindir else None
        self.failures = []
        self.counts = {}

    # The work folder: the clone's entries as links, the build as build/NAME/{lib,bin}.
    def workdir(self):
        work = Path(tempfile.mkdtemp(prefix="pointproto-docs-"))
        for entry in self.root.iterdir():
            if entry.name not in ("build", ".git"):
                (work / entry.name).symlink_to(entry)
        for preset in ("release", "example", "debug"):
            (work / "build" / preset).mkdir(parents=True)
            (work / "build" / preset / "lib").symlink_to(self.libdir)
            if self.bindir:
                (work / "build" / preset / "bin").symlink_to(self.bindir)
        return work

    def env(self, work):
        env = dict(os.environ)
        path = [str(self.bindir)] if self.bindir else []
        env["PATH"] = os.pathsep.join(path + [env.get("PATH", "/usr/bin:/bin")])
        env["PYTHONPATH"] = os.pathsep.join(
            [str(self.root / "hosts" / "python")] + ([env["PYTHONPATH"]] if env.get("PYTHONPATH") else []))
        env["POINTPROTO_LIBRARY"] = str(self.libdir / "libpointproto.so")
        env["POINTPROTO_BATCH_LIBRARY"] = str(self.libdir / "libpointproto_batch.so")
        env["MPLBACKEND"] = "Agg"
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        env["LC_ALL"] = "C.UTF-8"
        env["HOME"] = str(work)
        env.setdefault("R_LIBS", "")
        if self.args.r_library:
            env["R_LIBS"] = os.pathsep.join(p for p in [str(Path(self.args.r_library).resolve()), env["R_LIBS"]] if p)
        return env

    def fail(self, message):
        self.failures.append(message)
        print("FAIL " + message.split("\n")[0], flush=True)

    def run_file(self, path, languages):
        rel = os.path.relpath(path, self.root)
        blocks = parse(rel, Path(path).read_text())
        chosen = [b for b in blocks if b.lang in languages or "file" in b.attrs]
        if not any(runs(b) for b in chosen):
            return
        work = self.workdir()
        try:
            env = self.env(work)
            python = [b for b in chosen if b.lang == "python" and runs(b)]
            r = [b for b in chosen if b.lang == "r" and runs(b)]
            for b in chosen:
                if "file" in b.attrs:
                    (work / b.attrs["file"]).write_text(b.code)
                elif not runs(b) or b.lang in ("python", "r"):
                    continue
                elif b.lang == "c":
                    self.run_c(b, work, env)
                elif b.lang == "console":
                    self.run_console(b, work, env)
                else:
                    self.run_sh(b, work, env)
            if python:
                self.run_session(python, work, env, self.python_driver, [self.args.python])
            if r:
                self.run_session(r, work, env, self.r_driver, ["Rscript", "--vanilla"])
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def count(self, block):
        self.counts[block.lang] = self.counts.get(block.lang, 0) + 1

    def step(self, block, argv, work, env, stdin=None, shell=False):
        try:
            return subprocess.run(argv, cwd=work, env=env, input=stdin, capture_output=True, text=True,
                                  timeout=STEP_SECONDS, shell=shell, preexec_fn=limit_memory)
        except subprocess.TimeoutExpired:
            self.fail(f"{block.where}: {block.lang} block ran longer than {STEP_SECONDS} s")
            return None

    def run_c(self, b, work, env):
        self.count(b)
        code = b.code
        if not re.search(r"\bmain\s*\(", code):
            # The #include lines move above main(); blank lines keep the others' numbers.
            includes = [line for line in code.split("\n") if line.startswith("#include")]
            rest = "\n".join("" if line.startswith("#include") else line for line in code.split("\n"))
            code = ("#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
                    + f'#line {b.line} "{b.path}"\n' + "\n".join(includes)
                    + f'\nint main(void) {{\n#line {b.line} "{b.path}"\n' + rest + "\n  return 0;\n}\n")
        else:
            code = f'#line {b.line} "{b.path}"\n' + code
        source = work / f"block_{b.line}.c"
        source.write_text(code)
        exe = work / f"block_{b.line}"
        cc = [self.args.cc, "-std=c11", "-Wall", "-Wextra", "-pedantic", "-Werror",
              f"-I{self.root / 'include'}", str(source), f"-L{self.libdir}", "-lpointproto_batch",
              "-lpointproto", "-lm", f"-Wl,-rpath,{self.libdir}", "-o", str(exe)]
        done = self.step(b, cc, work, env)
        if done is None:
            return
        if done.returncode:
            self.fail(f"{b.where}: c block does not compile:\n{textwrap.indent(done.stderr.rstrip(), '    ')}")
            return
        done = self.step(b, [str(exe)], work, env)
        if done is None:
            return
        if done.returncode:
            self.fail(f"{b.where}: c block exited with status {done.returncode}\n{done.stderr}")
        elif b.expected is not None and not same_output(done.stdout, b.expected):
            self.fail(mismatch(b, done.stdout, b.expected))

    def unsafe(self, b, code):
        m = UNSAFE.search(code)
        if m:
            self.fail(f"{b.where}: {b.lang} block runs '{m.group(0)}': a build, install or script command "
                      f"must be marked norun (```{b.lang} norun)")
        return bool(m)

    def run_sh(self, b, work, env):
        self.count(b)
        if self.unsafe(b, b.code):
            return
        done = self.step(b, ["bash", "-euo", "pipefail", "-c", b.code], work, env)
        if done is None:
            return
        if done.returncode:
            self.fail(f"{b.where}: {b.lang} block exited with status {done.returncode}:\n"
                      + textwrap.indent((done.stdout + done.stderr).rstrip(), "    "))
        elif b.expected is not None and not same_output(done.stdout, b.expected):
            self.fail(mismatch(b, done.stdout, b.expected))

    def run_console(self, b, work, env):
        """Each "$ command" (with its continuation lines) against the lines shown after it."""
        self.count(b)
        lines = b.code.rstrip("\n").split("\n")
        commands = []
        for offset, line in enumerate(lines):
            if line.startswith("$ "):
                commands.append([b.line + offset, line[2:], []])
            elif commands and commands[-1][1].endswith("\\") and not commands[-1][2]:
                commands[-1][1] = commands[-1][1] + "\n" + line
            elif commands:
                commands[-1][2].append(line)
            elif line.strip():
                self.fail(f"{b.path}:{b.line + offset}: console block: output before the first '$ ' command")
                return
        if self.unsafe(b, "\n".join(c[1] for c in commands)):
            return
        for line, command, shown in commands:
            status = 0
            if shown and re.fullmatch(r"\[exit \d+\]", shown[-1].strip()):
                status = int(shown[-1].strip()[6:-1])
                shown = shown[:-1]
            done = self.step(b, ["bash", "-c", command + " 2>&1"], work, env)
            if done is None:
                return
            if done.returncode != status:
                self.fail(f"{b.path}:{line}: '{command}' exited with status {done.returncode}, "
                          f"not {status}:\n" + textwrap.indent(done.stdout.rstrip(), "    "))
            elif not same_output(done.stdout, "\n".join(shown)):
                self.fail(f"{b.path}:{line}: '{command}' printed\n{textwrap.indent(done.stdout.rstrip(), '    ')}"
                          f"\n  instead of\n{textwrap.indent(chr(10).join(shown), '    ')}")

    # Sessions: the driver runs the blocks in order in one interpreter and writes a
    # JSON list of {"ok", "stdout", "error"} (python) or one file per block (R).
    # The guard keeps worker processes that re-import the main module (dask,
    # multiprocessing's spawn) from running the blocks again.
    python_driver = textwrap.dedent("""
        import contextlib, io, json, sys, traceback

        def main():
            blocks = json.load(open(sys.argv[1]))
            results = []
            namespace = {"__name__": "__main__"}
            for path, line, code in blocks:
                out = io.StringIO()
                try:
                    with contextlib.redirect_stdout(out):
                        exec(compile("\\n" * (line - 1) + code, path, "exec"), namespace)
                    results.append({"ok": True, "stdout": out.getvalue()})
                except BaseException:
                    results.append({"ok": False, "stdout": out.getvalue(), "error": traceback.format_exc()})
                    break
                finally:
                    try:
                        import matplotlib.pyplot as plt
                        plt.close("all")
                    except Exception:
                        pass
            json.dump(results, open(sys.argv[2], "w"))

        if __name__ == "__main__":
            main()
    """)

    r_driver = textwrap.dedent("""
        args <- commandArgs(trailingOnly = TRUE)
        blocks <- readLines(args[1])
        env <- globalenv()
        for (k in seq_along(blocks)) {
          fields <- strsplit(blocks[[k]], "\\t", fixed = TRUE)[[1]]
          file <- fields[1]; path <- fields[2]; line <- as.integer(fields[3])
          error <- NULL
          out <- utils::capture.output({
            error <- tryCatch({
              exprs <- parse(file = file, keep.source = FALSE)
              for (e in exprs) {
                v <- withVisible(eval(e, env))
                if (v$visible) print(v$value)
              }
              NULL
            }, error = function(e) paste0(conditionMessage(e), "\\n  in: ",
                                           paste(deparse(conditionCall(e)), collapse = " ")))
          })
          writeLines(out, paste0(file, ".out"))
          if (!is.null(error)) {
            writeLines(error, paste0(file, ".err"))
            break
          }
        }
    """)

    def run_session(self, blocks, work, env, driver, interpreter):
        lang = blocks[0].lang
        for b in blocks:
            self.count(b)
        script = work / f".driver.{lang}"
        script.write_text(driver)
        if lang == "python":
            listing = work / ".blocks.json"
            listing.write_text(json.dumps([[b.path, b.line, b.code] for b in blocks]))
            result = work / ".results.json"
            argv = interpreter + [str(script), str(listing), str(result)]
        else:
            files = []
            for b in blocks:
                f = work / f".block_{b.line}.R"
                f.write_text(b.code)
                files.append(f"{f}\t{b.path}\t{b.line}")
            listing = work / ".blocks.tsv"
            listing.write_text("\n".join(files) + "\n")
            argv = interpreter + [str(script), str(listing)]
        try:
            done = subprocess.run(argv, cwd=work, env=env, capture_output=True, text=True, timeout=SESSION_SECONDS,
                                  preexec_fn=limit_memory)
        except subprocess.TimeoutExpired:
            self.fail(f"{blocks[0].where}: the {lang} blocks of {blocks[0].path} ran longer than {SESSION_SECONDS} s")
            return
        if lang == "python":
            results = json.loads(result.read_text()) if result.exists() else []
        else:
            results = []
            for b in blocks:
                out = work / f".block_{b.line}.R.out"
                err = work / f".block_{b.line}.R.err"
                if not out.exists():
                    break
                results.append({"ok": not err.exists(), "stdout": out.read_text(),
                                "error": err.read_text() if err.exists() else ""})
        for b, res in zip(blocks, results):
            if not res["ok"]:
                self.fail(f"{b.where}: {lang} block failed:\n" + textwrap.indent(res["error"].rstrip(), "    "))
                return
            if b.expected is not None and not same_output(res["stdout"], b.expected):
                self.fail(mismatch(b, res["stdout"], b.expected))
        if len(results) < len(blocks):
            self.fail(f"{blocks[len(results)].where}: the {lang} session stopped here (exit {done.returncode}):\n"
                      + textwrap.indent(done.stderr.rstrip()[-3000:], "    "))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", default=str(Path(__file__).resolve().parents[2]))
    parser.add_argument("--libdir", required=True, help="folder of libpointproto.so and libpointproto_batch.so")
    parser.add_argument("--bindir", help="folder of the pointproto command")
    parser.add_argument("--cc", default=os.environ.get("CC", "cc"))
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--r-library", help="an R library folder holding the pointproto package")
    parser.add_argument("--languages", default="c,python,console,sh,bash",
                        help="comma-separated languages to run (add r where the R package is installed)")
    parser.add_argument("files", nargs="*", help="markdown files (default: README.md and docs/*.md)")
    args = parser.parse_args()
    runner = Runner(args)
    files = args.files or [runner.root / "README.md"] + sorted((runner.root / "docs").glob("*.md"))
    languages = set(args.languages.split(","))
    for path in files:
        runner.run_file(Path(path).resolve(), languages)
    summary = ", ".join(f"{n} {lang}" for lang, n in sorted(runner.counts.items())) or "none"
    print(f"code blocks run: {summary}; {len(runner.failures)} failed")
    for message in runner.failures:
        print("\n" + message, file=sys.stderr)
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
