#!/usr/bin/env python3
"""Runs qmllint over every QML file of the app's modules and fails on unresolved types,
failed imports and unqualified access.

usage: qml_lint.py QMLLINT SOURCE_DIR QML_BUILD_DIR

Every *.qml below app/ is linted, so a new module is covered without an edit here. The
modules resolve from the build tree's qml/ folder, where each lies under its URI.

A file that binds its components (pragma ComponentBehavior: Bound) lets qmllint follow
an id of the file into its delegates and inline components, so any unqualified access fails
(a delegate's role used without a required property, a name from an outer context). A file
without the pragma (lint_screen_rules lists each one and why) keeps the old allowance: Qt 6.4's
qmllint cannot follow an id into its delegates and inline components, so a hit whose identifier
is an id declared in that file is accepted.

Two findings are the tool's blind spots and are accepted by name:
- qmllint resolves the toolkit's controls to their default style, not to ours, so a binding to
  a property that our style adds (app/kestrio_ui/style/*.qml, such as Button.outlined) looks
  unknown to it;
- `L10n.pick` is a function held in a property on purpose: bindings that call it re-evaluate
  when the locale changes, which a Q_INVOKABLE would not do;
- Qt 6.4's qmllint does not know QtQuick's `StandardKey` (the platform's key sequences, such as
  StandardKey.Back), qualified or not, so a use of it reads as unqualified access.
"""
import json
import pathlib
import re
import subprocess
import sys

qmllint, source, qml_dir = sys.argv[1], pathlib.Path(sys.argv[2]).resolve(), sys.argv[3]
files = sorted(p for p in (source / "app").glob("**/*.qml"))
if not files:
    print("no QML files found under", source / "app")
    sys.exit(1)

checked = {"type", "unqualified", "import"}
others = ["alias", "compiler", "controls-sanity", "deferred-property-id", "deprecated",
          "inheritance-cycle", "multiline-strings", "multiple-attached-objects", "plugin",
          "property", "required", "signal", "unused-imports", "with"]
args = [qmllint, "--json", "-", "-I", qml_dir]
for c in checked:
    args += [f"--{c}", "warning"]
for c in others:
    args += [f"--{c}", "info"]
run = subprocess.run(args + [str(f) for f in files], capture_output=True, text=True)
try:
    report = json.loads(run.stdout)
except json.JSONDecodeError:
    print(run.stdout, run.stderr)
    sys.exit(1)

bound = re.compile(r"^\s*pragma\s+ComponentBehavior\s*:\s*Bound\s*;?\s*$", re.M)
ident = re.compile(r"[A-Za-z_$][A-Za-z0-9_$]*")
style_properties = set()
for style in (source / "app" / "kestrio_ui" / "style").glob("*.qml"):
    style_properties |= set(re.findall(r"^\s*(?:readonly\s+)?property\s+\S+\s+([A-Za-z_][A-Za-z0-9_]*)",
                                       style.read_text(encoding="utf-8"), re.M))
missing_binding = re.compile(r'Binding assigned to "([^"]+)", but no property')
bad = []
for entry in report["files"]:
    path = pathlib.Path(entry["filename"])
    text = path.read_text(encoding="utf-8")
    lines = text.split("\n")
    ids = set()
    if not bound.search(text):
        ids = set(re.findall(r"\bid\s*:\s*([A-Za-z_][A-Za-z0-9_]*)", text))
    for w in entry.get("warnings", []):
        if w.get("type") != "warning":
            continue
        line, column = w.get("line", 0), w.get("column", 0)
        # qmllint 6.4 takes these methods of singletons and of the Qt global for properties.
        if w["message"].startswith(('Property "pick" is a QJSValue property',
                                    'Property "callLater" is a QJSValue property')):
            continue
        missing = missing_binding.match(w["message"])
        if missing and missing.group(1) in style_properties:
            continue
        if w["message"] == "Unqualified access" and 0 < line <= len(lines):
            m = ident.match(lines[line - 1], column - 1)
            if m and (m.group(0) in ids or m.group(0) == "StandardKey"):
                continue
        bad.append(f"{path.relative_to(source)}:{line}:{column}: {w['message']}")
for b in bad:
    print(b)
print(f"{len(files)} files, {len(bad)} findings")
sys.exit(1 if bad else 0)
