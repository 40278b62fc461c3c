#!/usr/bin/env python3
"""The data library's includes run one way: data/local/ may use the model files of data/,
and no data/ file that data/local/ uses includes data/local/ again."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]) / "app" / "data"
include = re.compile(r'^\s*#\s*include\s+"data/([^"]+)"', re.M)


def includes(path):
    return include.findall(path.read_text(encoding="utf-8")) if path.exists() else []


faults = []
for source in sorted((root / "local").glob("*.*")):
    for used in includes(source):
        if used.startswith("local/"):
            continue
        unit = (root / used).with_suffix("")
        for part in (unit.with_suffix(".h"), unit.with_suffix(".cpp")):
            for back in includes(part):
                if back.startswith("local/"):
                    faults.append(f"{source.relative_to(root)} uses data/{used}, "
                                  f"whose {part.name} includes data/{back}")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
