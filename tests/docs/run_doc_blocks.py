#!/usr/bin/env python3
"""Runs the code blocks of Markdown documents, so that what they tell users to run works.

Usage: run_doc_blocks.py --build BUILD --source SOURCE DOC.md...

Each document runs in a fresh directory that looks like the top of the source tree:
`build` is the build tree, `examples` the examples folder. Blocks run in the order of
the document, so a later block can use a file that an earlier one wrote.

- ```sh blocks run with bash (-e, -o pipefail), `tovar` on the PATH and `<build>`
  standing for the build tree.
- ```c and ```python blocks whose first line names a file (`/* sine.c ...` or
  `# my_script.py ...`) are written to that file for the blocks that follow; a
  ```python block without a name is run with the build's Python package.
- A block whose first line is a comment starting "not run by the test suite" is
  skipped (the marker is part of the document, so readers see it too).
Other languages (ini, json, plain output) are not run.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

SKIP = re.compile(r"^\s*(#|//|/\*)\s*not run by the test suite", re.I)
C_NAME = re.compile(r"^\s*/\*\s*([\w.-]+\.c)\b")
PY_NAME = re.compile(r"^\s*#\s*([\w.-]+\.py)\b")
TIMEOUT = 180


def blocks(path):
    """Yields (line, language, text) of every fenced block."""
    lang, start, body = None, 0, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fence = re.match(r"^```(\S*)\s*$", line.rstrip("\n"))
            if lang is None and fence:
                lang, start, body = fence.group(1), number, []
            elif lang is not None and line.startswith("```"):
                yield start, lang, "".join(body)
                lang = None
            elif lang is not None:
                body.append(line)
    if lang is not None:
        raise SystemExit(f"{path}:{start}: block not closed")


def run_document(doc, build, source):
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="tovar-doc-") as work:
        os.symlink(build, os.path.join(work, "build"))
        os.symlink(os.path.join(source, "examples"), os.path.join(work, "examples"))
        home = os.path.join(work, "home")
        os.mkdir(home, 0o700)
        env = dict(os.environ)
        env["PATH"] = os.path.join(build, "bin") + os.pathsep + env.get("PATH", "")
        env["HOME"] = home
        env.pop("XDG_DATA_HOME", None)
        for line, lang, text in blocks(doc):
            where = f"{os.path.relpath(doc, source)}:{line}"
            first = text.split("\n", 1)[0]
            if lang not in ("sh", "c", "python"):
                continue
            if SKIP.match(first):
                print(f"skip  {where} ({first.strip()})")
                continue
            name = (C_NAME if lang == "c" else PY_NAME).match(first)
            if name:
                with open(os.path.join(work, name.group(1)), "w", encoding="utf-8") as f:
                    f.write(text)
                print(f"file  {where} -> {name.group(1)}")
                continue
            if lang == "c":
                print(f"FAIL  {where}: a C block needs a file name comment or the skip marker")
                failed += 1
                continue
            if lang == "sh":
                command = ["bash", "-e", "-o", "pipefail", "-c", text.replace("<build>", "build")]
                block_env = env
            else:
                command = [sys.executable, "-c", text]
                block_env = dict(
                    env,
                    PYTHONPATH=os.path.join(build, "python"),
                    TOVAR_LIBRARY=os.path.join(build, "lib", "libTovar_64.so"),
                )
            try:
                result = subprocess.run(
                    command,
                    cwd=work,
                    env=block_env,
                    stdin=subprocess.DEVNULL,
                    capture_output=True,
                    text=True,
                    timeout=TIMEOUT,
                )
                code, out, err = result.returncode, result.stdout, result.stderr
            except subprocess.TimeoutExpired as e:
                code, out, err = "timeout", e.stdout or "", e.stderr or ""
            if code == 0:
                print(f"ok    {where}")
                passed += 1
            else:
                print(
                    f"FAIL  {where} (exit {code})\n--- block\n{text}--- stdout\n{out}"
                    f"--- stderr\n{err}---"
                )
                failed += 1
    return passed, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("docs", nargs="+")
    args = parser.parse_args()
    build, source = os.path.abspath(args.build), os.path.abspath(args.source)
    passed = failed = 0
    for doc in args.docs:
        p, f = run_document(os.path.join(source, doc), build, source)
        passed, failed = passed + p, failed + f
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
