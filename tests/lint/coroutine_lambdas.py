#!/usr/bin/env python3
"""Fails when a lambda that captures by value is written inside a co_await expression.

g++ 12 destroys such a lambda temporary more than once, which corrupts the heap
(typically through a QString or shared_ptr capture). Bind the lambda to a named local
first and move it into the call.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
bad = []
pattern = re.compile(r"co_await\b[^;{]*?\[([^\]]*)\]\s*(\(|\{|mutable|->)")
for path in sorted(root.glob("**/*")):
    if path.suffix not in {".cpp", ".h"} or "build" in path.parts:
        continue
    text = path.read_text(encoding="utf-8", errors="replace")
    for m in pattern.finditer(text):
        captures = [c.strip() for c in m.group(1).split(",") if c.strip()]
        by_value = [c for c in captures if not (c.startswith("&") or c == "this")]
        if by_value:
            line = text.count("\n", 0, m.start()) + 1
            bad.append(f"{path.relative_to(root)}:{line}: capturing lambda inside co_await: [{m.group(1)}]")
for b in bad:
    print(b)
print(f"{0 if bad else 1} passed, {1 if bad else 0} failed")
sys.exit(1 if bad else 0)
