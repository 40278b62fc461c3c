#!/usr/bin/env python3
"""Puts the test files of one test group into units compiled as one: no two files of a unit
define the same file-local name (anonymous namespace, static, macro, declared metatype), and a
file whose namespace directives reach further than `velmora` and the standard literals is the
last of its unit, so they reach no other file.

  test_batches.py count <size> <file>...
      How many units the files need, at most <size> files each.
  test_batches.py write <folder> <units> <size> <tests folder> <file>...
      Writes <folder>/batch_<i>.cpp for i < <units>, each including its files by their path
      from <tests folder>; a file is rewritten only when its text changes. When an edit makes
      the files need more units, units take more than <size> files."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lint"))
import unity_names  # noqa: E402

HARMLESS = re.compile(r"^(velmora|std::(\w+_)?literals(::\w+)?)$")


def traits(path):
    # Unqualified: most tests open `velmora`, where a name of either namespace is found.
    names = {n.split("::")[-1] for n in unity_names.local_names(path)}
    with open(path, encoding="utf-8", errors="replace") as f:
        src = unity_names.strip(f.read())
    # Classes outside anonymous namespaces too: two files may each define one of a name
    # (however unsound), which compiled as one unit would not build.
    defined = set(re.findall(r"\b(?:class|struct|union|enum)\s+(\w+)[^;{]*\{", src))
    names |= {n.split("::")[-1] for n in unity_names.local_names(path, shared=True)} & defined
    names |= {"metatype:" + " ".join(m.split()) for m in re.findall(r"Q_DECLARE_METATYPE\s*\(([^)]*)\)", src)}
    reaching = any(not HARMLESS.match(n)
                   for n in re.findall(r"^\s*using\s+namespace\s+([\w:]+)\s*;", src, flags=re.M))
    return names, reaching


def assign(files, size):
    batches = []  # [files, names, ends with a reaching file]
    plain, reaching = [], []
    for path in files:
        names, reach = traits(path)
        (reaching if reach else plain).append((path, names))
    for path, names, last in [(p, n, False) for p, n in plain] + [(p, n, True) for p, n in reaching]:
        for batch in batches:
            if not batch[2] and len(batch[0]) < size + last and not (batch[1] & names):
                break
        else:
            batch = [[], set(), False]
            batches.append(batch)
        batch[0].append(path)
        batch[1] |= names
        batch[2] = last
    return [b[0] for b in batches]


def write(folder, units, size, tests, files):
    batches = assign(files, size)
    while len(batches) > units:
        size += 1
        if size > len(files):
            sys.exit(f"{folder}: the tests now need more units than {units}; run cmake again")
        batches = assign(files, size)
    batches += [[]] * (units - len(batches))
    for at, batch in enumerate(batches):
        names = [os.path.splitext(os.path.basename(p))[0] for p in batch]
        text = f"// Generated: {', '.join(names) or 'no test'} as one unit.\n"
        text += "#define VELMORA_GROUPED_TEST_ENTRY\n#include \"support/grouped_test.h\"\n"
        for path, name in zip(batch, names):
            included = os.path.relpath(path, tests)
            if included.startswith(".."):
                included = path
            text += (f"#undef VELMORA_GROUPED_TEST_ENTRY\n#define VELMORA_GROUPED_TEST_ENTRY "
                     f"velmoraGroupedTest_{name}\n#include \"{included}\"\n")
        out = os.path.join(folder, f"batch_{at}.cpp")
        try:
            with open(out, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except FileNotFoundError:
            pass
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    if sys.argv[1] == "count":
        print(len(assign(sys.argv[3:], int(sys.argv[2]))))
    else:
        os.makedirs(sys.argv[2], exist_ok=True)
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6:])
