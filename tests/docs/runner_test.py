"""The runner of the documentation's code blocks reports every kind of failure
at the markdown file and line where the reader sees it, passes blocks that do
what they show, and never runs a block marked norun."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
LIBDIR = os.environ.get("POINTPROTO_DOCS_LIBDIR", str(HERE.parents[1] / "build" / "release" / "lib"))
BINDIR = os.environ.get("POINTPROTO_DOCS_BINDIR", str(HERE.parents[1] / "build" / "release" / "bin"))

# A page whose blocks all pass; the marker file shows whether norun was honoured.
GOOD = """\
# Page

```c
#include "pointproto.h"
double x[] = {0, 10}, y[] = {10.25}, one = 1, d;
int32_t n1 = 2, n2 = 1, m1[2], m2[1];
vpAlg(x, y, &n1, &n2, &one, &one, &one, m1, m2, &d);
printf("%g %d %d\\n", d, m1[0], m1[1]);
```

```output
1.25 -1 0
```

```python
total = sum([1, 2, 3])
```

Text between two blocks of one session.

```python
print(total * 2)
```

```output
12
```

```c file=hello.c
#include <stdio.h>
int main(void) { puts("hello"); return 0; }
```

```sh
cc hello.c -o hello && ./hello
```

```output
hello
```

```console
$ printf 'a\\nb\\n'
a
b
$ pointproto distance --metric vp --shift-cost 2 \\
    examples/data/trials.txt --pair 1,3
vp distance from train 1 to train 3: 4.128
$ sh -c 'echo refused >&2; exit 2'
refused
[exit 2]
```

```r
x <- 2
```

```r
x * 3
```

```output
[1] 6
```

```sh norun
touch ran-norun; exit 1
```

```text
not code
```
"""

# Each case: a page, and the line that the report must name with its words.
BAD = [
    ("```c\nprintf(\"%d\\n\", 1 + 1);\n```\n\n```output\n3\n```\n", "page.md:6", "printed"),
    ("text\n\n```c\nint x = undefined_name;\n```\n", "page.md:4", "undefined_name"),
    ("```c\nint main(void) { return 3; }\n```\n", "page.md:2", "exited with status 3"),
    ("```python\nx = 1\n```\n\n```python\n\ny = 1 / 0\n```\n", 'page.md", line 7', "ZeroDivisionError"),
    ("```python\nprint('a')\n```\n\n```output\nb\n```\n", "page.md:6", "printed"),
    ("```console\n$ echo one\none\n$ echo two\nthree\n```\n", "page.md:4", "'echo two' printed"),
    ("```console\n$ false\n```\n", "page.md:2", "exited with status 1, not 0"),
    ("```sh\nexit 4\n```\n", "page.md:2", "exited with status 4"),
    ("```sh\ncmake --build build\n```\n", "page.md:2", "must be marked norun"),
    ("```console\n$ bash scripts/test.sh\n```\n", "page.md:2", "must be marked norun"),
    ("```text\nx\n```\n\n```output\nx\n```\n", "page.md:6", "an output block must follow"),
    ("```r\nx <- 1\n```\n\n```r\nstop(\"boom\")\n```\n", "page.md:6", "boom"),
    ("```r\ncat(\"a\\n\")\n```\n\n```output\nb\n```\n", "page.md:6", "printed"),
]


def run(page, folder):
    Path(folder, "page.md").write_text(page)
    for entry in ("examples", "include"):
        Path(folder, entry).symlink_to(HERE.parents[1] / entry)
    return subprocess.run([sys.executable, "-B", str(HERE / "run_blocks.py"), "--source", folder,
                           "--libdir", LIBDIR, "--bindir", BINDIR, "--cc", os.environ.get("CC", "cc"),
                           "--languages", "c,python,r,console,sh,bash",
                           str(Path(folder, "page.md"))],
                          capture_output=True, text=True, timeout=300)


@unittest.skipUnless(shutil.which("Rscript"), "the pages hold R blocks: the runner needs Rscript")
class RunnerTest(unittest.TestCase):
    def test_blocks_that_do_what_they_show_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            done = run(GOOD, folder)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertIn("1 c, 1 console, 2 python, 2 r, 1 sh; 0 failed", done.stdout)
            self.assertFalse(Path(folder, "ran-norun").exists())
            self.assertFalse(Path(folder, "hello").exists(), "a block wrote into the clone")

    def test_each_failure_names_its_file_and_line(self):
        for page, where, words in BAD:
            with self.subTest(page=page), tempfile.TemporaryDirectory() as folder:
                done = run(page, folder)
                report = done.stdout + done.stderr
                self.assertNotEqual(done.returncode, 0, report)
                self.assertIn(where, report)
                self.assertIn(words, report)


if __name__ == "__main__":
    unittest.main()
