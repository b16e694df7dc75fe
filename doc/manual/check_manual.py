#!/usr/bin/python3
"""Checks the built PDF manual against its source (ctest Manual.PdfTextAndOutline):
its text extracts to the source's characters (no look-alike Kangxi radicals, every
occurrence of the key words found) and every heading of the source is a bookmark of the PDF.

    check_manual.py MANUAL.pdf manual.md
"""
import re
import subprocess
import sys

KEY_WORDS = ["赛车", "文件", "一", "仿真", "决策程序", "赛道设计", "扰动"]


def headings(markdown):
    """The source's headings, as pandoc shows them (without their {#id})."""
    out, fenced = [], False
    for line in open(markdown, encoding="utf-8"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,6} ", line):
            title = re.sub(r"\s*\{#[^}]*\}\s*$", "", line.lstrip("#").strip())
            out.append(re.sub(r"`([^`]*)`", r"\1", title))
    return out


def pdf_string(raw):
    if raw.startswith(b"<"):
        data = bytes.fromhex(raw[1:-1].decode())
        return data[2:].decode("utf-16-be") if data.startswith(b"\xfe\xff") else data.decode("latin-1")
    text = raw[1:-1]
    text = re.sub(rb"\\([()\\])", rb"\1", text)
    return text.decode("latin-1")


def bookmarks(pdf):
    data = open(pdf, "rb").read()
    titles = []
    for body in re.findall(rb"\d+ 0 obj\s*<<(.*?)>>\s*endobj", data, re.S):
        if b"/Parent" in body and b"/Dest" in body:
            m = re.search(rb"/Title\s*(<[0-9A-Fa-f]*>|\((?:\\.|[^\\)])*\))", body)
            if m:
                titles.append(pdf_string(m.group(1)))
    return titles


def main(pdf, markdown):
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True,
                          text=True, check=True).stdout
    failures = []
    radicals = sorted({c for c in text if 0x2E80 <= ord(c) <= 0x2FDF})
    if radicals:
        failures.append(f"look-alike radicals in the text: {' '.join(radicals)}")
    # A viewer's search runs across line ends: so does this count.  Every occurrence in
    # the source must be found (the contents and running heads add more).
    source = open(markdown, encoding="utf-8").read()
    joined = text.replace("\n", "")
    failures += [f"the key word {w} is found {joined.count(w)} times, the source has it "
                 f"{source.count(w)} times" for w in KEY_WORDS if joined.count(w) < source.count(w)]
    marks = set(bookmarks(pdf))
    missing = [h for h in headings(markdown) if h not in marks]
    if missing:
        failures.append(f"headings without a bookmark: {missing[:5]} ({len(missing)})")
    for f in failures:
        print(f"{pdf}: {f}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
