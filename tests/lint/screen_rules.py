#!/usr/bin/env python3
"""The screen layer's rules, checked over the sources.

usage: screen_rules.py SOURCE_DIR

- An app QML file never redraws a kit view: a wrapper the app names after a kit view (ListItem
  for QelListItem, …) has that kit type as its root, and the stand-ins the kit replaced stay gone.
- Kit QML holds no hex colour: colours come from the theme's tokens.
- A grouping kind (`qelRowKind`) is a QelLayout row kind, never a text.
- No page folder uses another one, in C++ (#include "pages/<other>/…") or QML (import of the
  other folder's module); pieces that two pages share live in app/ui.
- Page C++ names routes, never a qrc: URL.
- Page states hand QML typed values, not QVariantMap or QVariantList.
- Every kit and page QML file binds its components (pragma ComponentBehavior: Bound), so ids of
  the enclosing file resolve inside delegates for the engine and for qmllint alike.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()
app = root / "app"
kit = app / "kestrio_ui"
pages = app / "pages"

# The app's wrappers of kit views and the kit type each one is.
WRAPPERS = {
    "ListItem": "QelListItem",
    "LabeledField": "QelField",
    "Section": "QelGroup",
    "SectionLabel": "QelSectionHeader",
    "IconDisc": "QelIconBadge",
    "CardRow": "QelCardRow",
    "EmptyState": "QelEmptyState",
    "GroupedRows": "QelGroupedRows",
}
# Views the kit replaced; a file of one of these names must not come back.
RETIRED = {"ListRow", "PageBar", "MenuRow", "RowSection", "HomeBrandMark", "HomeTabButton",
           "HomeTabIcon", "HomeRail", "HomeBottomBar"}

comment = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
root_type = re.compile(r"^([A-Z][A-Za-z0-9_.]*)\s*\{", re.M)
hex_colour = re.compile(r"[\"']#[0-9A-Fa-f]{3,8}[\"']")
row_kind = re.compile(r"\bqelRowKind\s*:\s*([^\n;]+)")
bound = re.compile(r"^\s*pragma\s+ComponentBehavior\s*:\s*Bound\s*$", re.M)
include = re.compile(r'^\s*#\s*include\s+"pages/([^/"]+)/', re.M)
qml_import = re.compile(r"^\s*import\s+(Velmora\.Pages\.[A-Za-z.]+)", re.M)
page_module = re.compile(r"velmora_page_module\(\s*(Velmora\.Pages\.[A-Za-z.]+)")
qrc = re.compile(r"qrc:")
untyped = re.compile(r"Q_PROPERTY\(\s*QVariant(?:Map|List)\b|Q_INVOKABLE\s+(?:velmora::)?QVariant(?:Map|List)\b")

faults = []


def text_of(path):
    return path.read_text(encoding="utf-8")


def code_of(path):
    return comment.sub("", text_of(path))


def rel(path):
    return path.relative_to(root).as_posix()


for path in sorted(app.glob("**/*.qml")):
    if kit in path.parents:
        continue
    name = path.stem
    code = code_of(path)
    first = root_type.search(code)
    want = WRAPPERS.get(name)
    if want and (not first or first.group(1) != want):
        faults.append(f"{rel(path)}: redraws {want}; its root must be {want}")
    if name in RETIRED:
        faults.append(f"{rel(path)}: a stand-in the kit replaced; use the kit's view")

for path in sorted(kit.glob("**/*.qml")):
    for n, line in enumerate(text_of(path).split("\n"), 1):
        if hex_colour.search(comment.sub("", line)):
            faults.append(f"{rel(path)}:{n}: a hex colour in the kit; read it from the theme")

for path in sorted(app.glob("**/*.qml")):
    for m in row_kind.finditer(code_of(path)):
        if not m.group(1).strip().startswith("QelLayout."):
            faults.append(f"{rel(path)}: qelRowKind must be a QelLayout row kind, not {m.group(1).strip()}")

# Page folders and their modules.
folders = {}
for cmake in sorted(pages.glob("**/CMakeLists.txt")):
    m = page_module.search(text_of(cmake))
    if m:
        folders[cmake.parent] = m.group(1)


def folder_of(path):
    # The top page folder under app/pages (a nested module belongs to its folder).
    parts = path.relative_to(pages).parts
    return pages / parts[0] if len(parts) > 1 else None


modules_of = {}
for folder, uri in folders.items():
    modules_of.setdefault(folder_of(folder / "x") if folder != pages else folder, set()).add(uri)

for path in sorted(pages.glob("**/*")):
    if path.suffix not in {".cpp", ".h", ".qml"}:
        continue
    own = folder_of(path)
    if own is None:
        continue
    code = code_of(path) if path.suffix != ".qml" else text_of(path)
    if path.suffix in {".cpp", ".h"}:
        for other in include.findall(code):
            if pages / other != own:
                faults.append(f"{rel(path)}: includes the page folder {other}; share it through app/ui")
        if qrc.search(comment.sub("", text_of(path))):
            faults.append(f"{rel(path)}: a qrc: URL in page code; open the page by its route")
        if path.suffix == ".h":
            for m in untyped.finditer(code):
                faults.append(f"{rel(path)}: hands QML an untyped map or list ({m.group(0).strip()}); use a gadget")
    else:
        for uri in qml_import.findall(comment.sub("", code)):
            if uri not in modules_of.get(own, set()):
                faults.append(f"{rel(path)}: imports the page module {uri}; share it through app/ui")

for path in sorted(list(kit.glob("*.qml")) + list(pages.glob("**/*.qml"))):
    if not bound.search(text_of(path)):
        faults.append(f"{rel(path)}: needs pragma ComponentBehavior: Bound")

for fault in faults:
    print(fault)
print(f"{len(faults)} faults")
sys.exit(1 if faults else 0)
