#!/usr/bin/env python3
"""Fails when two source files of a folder built as unity batches define the same file-local
name (in an anonymous namespace, a static function or constant, a macro), or when a file-local
name is also declared at namespace scope in one of the folder's headers. In one batch such
names clash, or worse, one file's overload silently wins in another's calls.

Usage: unity_names.py <folder>...  (every *.cpp and *.h below each folder)"""
import collections
import os
import re
import sys

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "decltype", "alignof",
            "static_assert", "Q_LOGGING_CATEGORY", "Q_DECLARE_METATYPE", "operator"}


def strip(src):
    src = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', src, flags=re.S)
    src = re.sub(r"//[^\n]*", "", src)
    src = re.sub(r"/\*.*?\*/", "", src, flags=re.S)
    src = re.sub(r'"(\\.|[^"\\\n])*"', '""', src)
    return re.sub(r"'(\\.|[^'\\\n])*'", "''", src)


def local_names(path, shared=False):
    """The file-local names of a source file, qualified by their named namespaces; with shared, the names a header declares at
    namespace scope (outside classes and anonymous namespaces)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        src = strip(f.read())
    names = set() if shared else set(re.findall(r"^\s*#\s*define\s+(\w+)", src, flags=re.M))
    src = re.sub(r"^\s*#[^\n]*", "", src, flags=re.M)
    src = re.sub(r"\bnamespace\s*\{", "\x01", src)
    src = re.sub(r"\bnamespace\s+([\w:]+)\s*\{", "\x02\\1\x03", src)
    stack = []
    for m in re.finditer(r"\x01|\x02[\w:]*\x03|[{}]|[^\x01\x02{}]+", src):
        t = m.group(0)
        if t == "\x01" or t.startswith("\x02"):
            stack.append("anon" if t == "\x01" else t[1:-1])
        elif t == "{":
            stack.append("block")
        elif t == "}":
            if stack:
                stack.pop()
        elif all(s != "block" for s in stack):
            anon = "anon" in stack
            for st in t.split(";"):
                st = " ".join(st.split())
                static = re.match(r"(static|inline static|static inline|static constexpr|constexpr static)\b", st)
                if anon if shared else not (anon or static):
                    continue
                head = re.split(r"[=(]", st, maxsplit=1)[0]
                # Q_LOGGING_CATEGORY(name, ...) defines the function name().
                m2 = (re.match(r"Q_LOGGING_CATEGORY\s*\(\s*(\w+)", st)
                      or re.search(r"\b(?:class|struct|union|enum(?: class)?)\s+(\w+)\s*(?:final\s*)?(?::[^:].*)?$", st)
                      or re.search(r"\busing\s+(\w+)\s*=", st)
                      or ("=" in st and "(" not in head and re.search(r"\b(\w+)\s*(?:\[[^\]]*\])*\s*$", head))
                      or re.search(r"(\w+)\s*\([^;]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->.*)?$", st)
                      or re.search(r"\b(\w+)\s*(?:\[[^\]]*\])*\s*(?:\{|$)", st))
                if m2 and m2.group(1) not in KEYWORDS and not m2.group(1).isdigit():
                    # Qualified by the named namespaces around it: one name in two different
                    # namespaces does not clash.
                    names.add("::".join([s for s in stack if s != "anon"] + [m2.group(1)]))
    return names


def main(folders):
    clashes = 0
    for folder in folders:
        owners = collections.defaultdict(list)
        declared = collections.defaultdict(list)
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                path = os.path.join(root, name)
                if name.endswith(".cpp"):
                    for n in local_names(path):
                        owners[n].append(os.path.relpath(path, folder))
                elif name.endswith(".h"):
                    for n in local_names(path, shared=True):
                        declared[n].append(os.path.relpath(path, folder))
        for n, paths in sorted(owners.items()):
            if len(paths) > 1:
                clashes += 1
                print(f"{folder}: '{n}' is file-local in {', '.join(paths)}; "
                      "rename it or share it from a header")
            if n in declared:
                clashes += 1
                print(f"{folder}: '{n}' is file-local in {', '.join(paths)} and declared in "
                      f"{', '.join(declared[n])}; rename the file-local one")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
