#!/usr/bin/env python3
"""Fails when a co_await expression holds a temporary that g++ 12 mishandles.

g++ 12 destroys a lambda that captures by value, a view context made in place, a braced
temporary and a conditional's temporary written inside a co_await expression more than once, which corrupts
the heap (typically through a QString or shared_ptr). Bind the value to a named local first and
move it into the call.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
bad = []
pattern = re.compile(r"co_await\b[^;{]*?\[([^\]]*)\]\s*(\(|\{|mutable|->)")
awaited = re.compile(r"co_await\b([^;]*);")
in_place = re.compile(r"ViewContext::of\(|\?[^?:]*:(?!:)|[(,]\s*[A-Za-z_][\w:]*(?:<[^;()]*?>)?\s*\{")
for path in sorted(root.glob("**/*")):
    if path.suffix not in {".cpp", ".h"} or "build" in path.parts:
        continue
    text = path.read_text(encoding="utf-8", errors="replace")
    # Blank out comments (keeping line breaks) so prose about co_await does not match.
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    plain = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    for m in awaited.finditer(plain):
        if in_place.search(m.group(1)):
            line = plain.count("\n", 0, m.start()) + 1
            bad.append(f"{path.relative_to(root)}:{line}: a view context, braced temporary or conditional made inside co_await; name it first")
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
