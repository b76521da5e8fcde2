#!/usr/bin/env python3
"""Peak RSS of `tildefmt --each` over long record streams.

A formatter that runs for days over a log must not grow with the stream.
This runs the tool over 10^4, 10^5 and 10^6 records of three kinds and
prints the peak resident set size of each run (ru_maxrss of the child):

  plain   records of one string: the baseline
  symbol  each record holds a symbol never seen before
  cyclic  each record holds a fresh cyclic datum read with labels

Usage: bench/stream_memory.py [path/to/tildefmt] [counts...]
The default tool is build/release/tildefmt. It judges nothing; compare the
columns: flat means within a few percent from 10^4 to 10^6.
"""

import os
import subprocess
import sys
import tempfile

KINDS = {
    "plain": lambda i: f'"record {i}"',
    "symbol": lambda i: f"sym{i}",
    "cyclic": lambda i: f"#0=(a{i} b . #0#)",
}


def peak_rss_kib(tool, path):
    with open(path, "rb") as records:
        child = subprocess.Popen([tool, "--each", "~a~%"], stdin=records, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{tool} failed on {path} (status {status})")
    return usage.ru_maxrss


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else "build/release/tildefmt"
    counts = [int(c) for c in sys.argv[2:]] or [10**4, 10**5, 10**6]
    print("records  " + "  ".join(f"{k:>12}" for k in KINDS))
    with tempfile.TemporaryDirectory() as tmp:
        for n in counts:
            row = []
            for kind, make in KINDS.items():
                path = os.path.join(tmp, kind)
                with open(path, "w") as out:
                    out.writelines(make(i) + "\n" for i in range(n))
                row.append(peak_rss_kib(tool, path))
            print(f"{n:>7}  " + "  ".join(f"{kib:>9} KiB" for kib in row))


if __name__ == "__main__":
    main()
