#!/usr/bin/env python3
"""Fails when a compile command defines a macro that holds the checkout's or the build's
folder (outside the few objects allowed to). Such a definition differs between two clones,
so the compiler cache filled by one build cannot serve a fresh clone elsewhere; those paths
are found at run time instead (tests/support/test_paths.h, relative paths).

Usage: cacheable_commands.py <compile_commands.json> <source dir> <build dir> <allowed file>..."""
import json
import os
import shlex
import sys


def main():
    commands, source, build, *allowed = sys.argv[1:]
    allowed = {os.path.realpath(a) for a in allowed}
    folders = {os.path.realpath(source), os.path.realpath(build), source, build}
    with open(commands, encoding="utf-8") as f:
        entries = json.load(f)
    faults = []
    for entry in entries:
        if os.path.realpath(entry["file"]) in allowed:
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        for i, arg in enumerate(args):
            definition = arg[2:] if arg.startswith("-D") else (args[i + 1] if arg == "-D" and i + 1 < len(args) else None)
            if definition and any(folder in definition for folder in folders):
                faults.append(f"{os.path.relpath(entry['file'], source)}: -D{definition}")
    for fault in sorted(set(faults)):
        print(fault)
    if faults:
        print(f"{len(set(faults))} compile commands hold a folder of this checkout in a definition")
        return 1
    print(f"{len(entries)} compile commands, none with a folder of this checkout in a definition")
    return 0


if __name__ == "__main__":
    sys.exit(main())
