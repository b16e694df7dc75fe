#!/usr/bin/python3
"""Runs the manual's examples as a reader would (ctest Manual.Examples).

A code block of manual.md whose attributes include the class `run` is an example to
run, in the order of the manual, in one scratch folder laid out like the source folder
after a build: build/bin (a copy of the program folder without the tests, so that the
examples may write into it), build/python, and sdk, examples and scripts from the
source.  A shell block runs with bash; a Python block runs with PYTHONPATH=build/python,
as the manual says.  Attributes:

    file="NAME"         the block is a file the reader saves as NAME (it is not run)
    same-as="PATH"      the block must equal the source's file PATH byte for byte
    expect="TEXT"       the block's output must contain TEXT

    run_examples.py BUILD_DIR SOURCE_DIR manual.md
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```\{(.*)\}\s*$")
ATTR = re.compile(r'(\.[\w-]+)|([\w-]+)="([^"]*)"')
TIMEOUT_S = 600


class Block:
    def __init__(self, line, attrs, text):
        self.line = line
        self.classes = {m.group(1)[1:] for m in ATTR.finditer(attrs) if m.group(1)}
        self.attrs = {m.group(2): m.group(3) for m in ATTR.finditer(attrs) if m.group(2)}
        self.text = text


def blocks(markdown):
    """Every fenced block marked to run, with the line its fence opens on."""
    out, current = [], None
    for number, line in enumerate(open(markdown, encoding="utf-8"), 1):
        if current is None:
            m = FENCE.match(line)
            if m:
                current = (number, m.group(1), [])
            elif line.startswith("```"):
                current = (number, "", [])
        elif line.startswith("```"):
            block = Block(current[0], current[1], "".join(current[2]))
            if "run" in block.classes:
                out.append(block)
            current = None
        else:
            current[2].append(line)
    return out


def scratch(build, source):
    """A folder like the source folder after a build, which the examples may change."""
    root = tempfile.mkdtemp(prefix="kurvino2-manual-")
    bin_dir = os.path.join(root, "build", "bin")
    shutil.copytree(os.path.join(build, "bin"), bin_dir, symlinks=True,
                    ignore=lambda d, names: [n for n in names if d == os.path.join(build, "bin")
                                             and (n.startswith("test_") or n in ("ModuleFiles", "manual"))])
    os.symlink(os.path.join(build, "python"), os.path.join(root, "build", "python"))
    for name in ("sdk", "examples", "scripts"):
        os.symlink(os.path.join(source, name), os.path.join(root, name))
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(home, ".parallel"))
    open(os.path.join(home, ".parallel", "will-cite"), "w").close()  # GNU parallel's notice
    return root, home


def run(block, root, env, source):
    if "same-as" in block.attrs:
        with open(os.path.join(source, block.attrs["same-as"]), encoding="utf-8") as f:
            if f.read() != block.text:
                return f"differs from {block.attrs['same-as']}"
    if "file" in block.attrs:
        with open(os.path.join(root, block.attrs["file"]), "w", encoding="utf-8") as f:
            f.write(block.text)
        return None
    if "python" in block.classes:
        command = ["python3", "-"]
    elif "bash" in block.classes or "sh" in block.classes:
        command = ["bash", "-eo", "pipefail", "-s"]
    else:
        return "neither a file nor a shell or Python block"
    try:
        done = subprocess.run(command, input=block.text, cwd=root, env=env, text=True,
                              capture_output=True, timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return f"still running after {TIMEOUT_S} s"
    output = done.stdout + done.stderr
    if done.returncode != 0:
        return f"exit code {done.returncode}\n{output[-3000:]}"
    if "expect" in block.attrs and block.attrs["expect"] not in output:
        return f"the output lacks {block.attrs['expect']!r}\n{output[-3000:]}"
    return None


def main(build, source, markdown):
    examples = blocks(markdown)
    if not examples:
        print(f"{markdown}: no example is marked to run", file=sys.stderr)
        return 1
    root, home = scratch(os.path.abspath(build), os.path.abspath(source))
    env = dict(os.environ, HOME=home, LC_ALL="C.UTF-8", PYTHONPATH="build/python",
               PATH="/usr/bin:/bin:/usr/sbin:/sbin:" + os.environ.get("PATH", ""))
    failures = 0
    try:
        for block in examples:
            error = run(block, root, env, source)
            if error:
                failures += 1
                print(f"{markdown}:{block.line}: {error}", file=sys.stderr)
        print(f"{len(examples)} examples of {markdown}, {failures} failed")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
