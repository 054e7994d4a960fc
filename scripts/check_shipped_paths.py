#!/usr/bin/env python3
"""Fails when a program or DLL of the given folders names a folder of the build machine.

Windows reads such a path (a source file's __FILE__, a library's compiled-in folder) as a folder at
the root of the current drive, which any user may create. usage: check_shipped_paths.py DIR [DIR...]
"""
import os
import re
import sys

# Printable runs of 6 or more bytes, as strings(1) finds them.
RUN = re.compile(rb"[\x20-\x7e]{6,}")
# An absolute path under a top folder of a Linux machine, or under this checkout.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOPS = rb"(?:work|var|usr|home|tmp|root|opt|srv|build|mnt|etc)"
PATH = re.compile(rb"(?:^|[^\w.~-])(/" + TOPS + rb"/[\w./+-]+|" + re.escape(ROOT.encode()) + rb")")


def machine_paths(path):
    with open(path, "rb") as f:
        data = f.read()
    found = set()
    for run in RUN.finditer(data):
        for m in PATH.finditer(run.group(0)):
            found.add(m.group(1).decode("ascii", "replace"))
    return sorted(found)


def main(dirs):
    bad = 0
    seen = 0
    for d in dirs:
        for name in sorted(os.listdir(d)):
            if not name.lower().endswith((".exe", ".dll")):
                continue
            seen += 1
            for p in machine_paths(os.path.join(d, name)):
                print("%s: %s" % (os.path.join(d, name), p))
                bad += 1
    if not seen:
        print("no programs in %s" % " ".join(dirs))
        return 1
    print("%d programs, %d build-machine paths" % (seen, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
