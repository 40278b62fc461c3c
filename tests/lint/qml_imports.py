#!/usr/bin/env python3
"""Fails when a QML module the app imports, directly or through Qt's own modules, does not
resolve on this machine, or comes from a package that scripts/setup does not install.

Qt's modules load further modules at run time that no qmldir declares (the file dialogs
import Qt.labs.folderlistmodel from QML compiled into their library), so the imports are
also read from each module's plugin and the Qt libraries it links.

  qml_imports.py <source root> <Qt QML import folder>
"""
import pathlib
import re
import shutil
import subprocess
import sys

root = pathlib.Path(sys.argv[1])
qml_root = pathlib.Path(sys.argv[2])
import_line = re.compile(rb"(?:^|\n)[ \t]*import[ \t]+([A-Za-z][\w.]*)")

# The packages scripts/setup installs.
setup = (root / "scripts" / "setup").read_text(encoding="utf-8")
listed = re.search(r"packages=\((.*?)\n\)", setup, re.S)
packages = set(listed.group(1).split()) if listed else set()
dpkg = shutil.which("dpkg")


def package_of(path):
    if not dpkg:
        return None
    out = subprocess.run([dpkg, "-S", str(path)], capture_output=True, text=True).stdout
    return out.split(":", 1)[0] if out else ""


todo = []
for folder in ("app", "runner"):
    for path in sorted((root / folder).glob("**/*.qml")):
        for m in import_line.finditer(path.read_bytes()):
            name = m.group(1).decode()
            if not name.startswith("Velmora"):
                todo.append((name, str(path.relative_to(root))))

bad = []
seen = set()
scanned = set()
while todo:
    module, wanted_by = todo.pop()
    if module in seen:
        continue
    seen.add(module)
    folder = qml_root / module.replace(".", "/")
    qmldir = folder / "qmldir"
    if not qmldir.exists():
        bad.append(f"{module} (imported by {wanted_by}) does not resolve")
        continue
    package = package_of(qmldir)
    if package is not None and package not in packages:
        bad.append(f"{module} comes from {package or 'no package'}, which scripts/setup does not install")
    found = set()
    for line in qmldir.read_text(encoding="utf-8", errors="replace").splitlines():
        words = line.split()
        if len(words) > 1 and words[0] in ("depends", "import"):
            found.add(words[1])
    for plugin in folder.glob("*.so"):
        blobs = [plugin]
        linked = subprocess.run(["ldd", str(plugin)], capture_output=True, text=True).stdout
        blobs += [pathlib.Path(p) for p in re.findall(r"=> (/\S*libQt6\S*\.so\S*)", linked)]
        for blob in blobs:
            if blob in scanned:
                continue
            scanned.add(blob)
            found.update(m.group(1).decode() for m in import_line.finditer(blob.read_bytes()))
    todo += [(name, module) for name in found if name not in seen]

for b in bad:
    print(b)
print(f"{len(seen)} modules checked")
print(f"{0 if bad else 1} passed, {1 if bad else 0} failed")
sys.exit(1 if bad else 0)
