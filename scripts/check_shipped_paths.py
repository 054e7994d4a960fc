#!/usr/bin/env python3
"""Fails when a program or DLL of the given folders names a folder of the build machine, and with
--programs, when a program the build makes is missing there or older than a source it is built from.

Windows reads such a path (a source file's __FILE__, a library's compiled-in folder) as a folder at
the root of the current drive, which any user may create. The list of programs is the build folder's
programs.txt (cmake/KestoPrograms.cmake): a program older than one of its sources is one the last
build did not make, since a build that ends well makes again every program whose sources changed.
usage: check_shipped_paths.py [--programs LIST] DIR [DIR...]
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


def header_of(source):
    """The header of a source's own name beside it, when the source includes it: a change to it makes
    the program again as a change to the source does. Other headers are not followed."""
    stem, ext = os.path.splitext(source)
    if ext.lower() not in (".c", ".cpp", ".cc", ".cxx"):
        return None
    header = stem + ".h"
    if not os.path.isfile(header):
        return None
    with open(source, "rb") as f:
        text = f.read()
    include = re.compile(rb'^[ \t]*#[ \t]*include[ \t]*"' + re.escape(os.path.basename(header).encode()) + rb'"', re.M)
    return header if include.search(text) else None


def read_programs(path):
    """{program name: [source, ...]} from a programs list."""
    programs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, source = line.split("\t", 1)
            programs.setdefault(name, []).append(source)
    return programs


def stale_programs(programs, dirs):
    """A line for each program that no folder holds, or that is older than one of its sources."""
    bad = []
    for name, sources in sorted(programs.items()):
        found = [os.path.join(d, name) for d in dirs if os.path.isfile(os.path.join(d, name))]
        if not found:
            bad.append("%s: missing in %s" % (name, " ".join(dirs)))
            continue
        built = os.stat(found[0]).st_mtime_ns
        files = sources + [h for h in map(header_of, (s for s in sources if os.path.isfile(s))) if h]
        newer = []
        for source in files:
            try:
                if os.stat(source).st_mtime_ns > built:
                    newer.append(source)
            except FileNotFoundError:
                bad.append("%s: its source %s is gone" % (found[0], source))
        if newer:
            bad.append("%s: older than %d of its sources, the last build did not make it (%s)"
                       % (found[0], len(newer), ", ".join(sorted(newer)[:3]) + (", ..." if len(newer) > 3 else "")))
    return bad


def main(args):
    programs = None
    if args[:1] == ["--programs"]:
        if len(args) < 3:
            sys.exit(__doc__)
        try:
            programs = read_programs(args[1])
        except (OSError, ValueError) as e:
            print("no list of programs: %s" % e)
            return 1
        if not programs:
            print("%s lists no programs" % args[1])
            return 1
        args = args[2:]
    dirs = args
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
    if programs is not None:
        stale = stale_programs(programs, dirs)
        for line in stale:
            print(line)
        print("%d programs listed, %d missing or older than their sources" % (len(programs), len(stale)))
        bad += len(stale)
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
