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
- Page states hand QML typed values, not QVariantMap or QVariantList (maps are for the platform
  channel only).
- App QML files bind their components (pragma ComponentBehavior: Bound), so ids of the
  enclosing file resolve inside delegates for the engine and for qmllint alike.
- A bound file hands no inline Component to a face of AsyncView or FutureView (content, empty):
  their Loader makes it in a context of its own, which Qt 6.4 refuses for a bound component, and
  the page shows nothing.

Before the sources, the rules run over the fixture tree beside this script, which breaks each
rule once; every rule must report exactly the faults the fixture's expected.txt lists, so a rule
that stops matching anything fails here instead of passing quietly.
"""
import pathlib
import re
import sys

# Faults of today that work in flight removes: rule, path (a folder ends in /), why. Entries
# only ever leave. "Qt 6.4 cannot create its components bound": the file declares components
# (Component, inline, delegates, faces of AsyncView, overlay bodies) that Qt 6.4's Loader, the
# toolkit's delegate owners or createObject instantiate in a context of their own, which a bound
# component refuses ("Cannot instantiate bound component outside its creation context"); they
# take the pragma with a Qt that creates bound components in their creation context.
ALLOWED = """
bound        app/AuthorizedApp.qml                                 Qt 6.4 cannot create its components bound
bound        app/MainContent.qml                                   Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/QelAppearancePreview.qml               Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/QelAppearanceSection.qml               Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/QelColorPickerSheet.qml                Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/QelMenuButton.qml                      Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/QelOverlayHost.qml                     Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/QelThemeModeCards.qml                  Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/style/DialogButtonBox.qml              Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/style/Menu.qml                         Qt 6.4 cannot create its components bound
bound        app/kestrio_ui/style/TabBar.qml                       Qt 6.4 cannot create its components bound
bound        app/pages/account_deletion_page/AccountDeletionPage.qml Qt 6.4 cannot create its components bound
bound        app/pages/account_security_page/AccountSecurityPage.qml Qt 6.4 cannot create its components bound
bound        app/pages/account_security_page/LoginPasswordPage.qml Qt 6.4 cannot create its components bound
bound        app/pages/account_security_page/MfaSettingsPage.qml   Qt 6.4 cannot create its components bound
bound        app/pages/account_security_page/MfaSetupPage.qml      Qt 6.4 cannot create its components bound
bound        app/pages/account_security_page/SecureContactPage.qml Qt 6.4 cannot create its components bound
bound        app/pages/authorized_apps_page/AuthorizedAppsPage.qml Qt 6.4 cannot create its components bound
bound        app/pages/devices_page/DevicesPage.qml                Qt 6.4 cannot create its components bound
bound        app/ui/ReauthenticatePage.qml                         Qt 6.4 cannot create its components bound
bound        app/pages/appearance_page/FontSizePage.qml            Qt 6.4 cannot create its components bound
bound        app/pages/home/HomeShell.qml                          Qt 6.4 cannot create its components bound
bound        app/pages/chats_page/ChatList.qml                     Qt 6.4 cannot create its components bound
bound        app/pages/chats_page/ChatRow.qml                      Qt 6.4 cannot create its components bound
bound        app/pages/chats_page/ChatsPage.qml                    Qt 6.4 cannot create its components bound
bound        app/pages/notices_page/NoticesPage.qml                Qt 6.4 cannot create its components bound
bound        app/pages/friend_privacy_page/FriendPrivacyPage.qml   Qt 6.4 cannot create its components bound
bound        app/pages/friend_privacy_page/BlacklistPage.qml       Qt 6.4 cannot create its components bound
bound        app/pages/pinned_messages_page/PinnedMessagesPage.qml Qt 6.4 cannot create its components bound
bound        app/pages/conversation_page/ConsultMenuBar.qml        Qt 6.4 cannot create its components bound
bound        app/pages/conversation_page/ConversationPage.qml      Qt 6.4 cannot create its components bound
bound        app/pages/conversation_page/MessageList.qml           Qt 6.4 cannot create its components bound
bound        app/pages/conversation_page/composer/Composer.qml     Qt 6.4 cannot create its components bound
bound        app/pages/conversation_page/composer/EmojiPanel.qml   Qt 6.4 cannot create its components bound
bound        app/pages/me_page/MePage.qml                          Qt 6.4 cannot create its components bound
bound        app/pages/search_page/SearchPage.qml                  Qt 6.4 cannot create its components bound
bound        app/pages/settings_page/NotificationSettingsPage.qml  Qt 6.4 cannot create its components bound
bound        app/pages/sign_in/AuthPage.qml                        Qt 6.4 cannot create its components bound
bound        app/pages/sign_in/LoginVerification.qml               Qt 6.4 cannot create its components bound
bound        app/privacy/PrivacyGate.qml                           Qt 6.4 cannot create its components bound
bound        app/router/PageStack.qml                              Qt 6.4 cannot create its components bound
bound        app/ui/AsyncView.qml                                  Qt 6.4 cannot create its components bound
bound        app/ui/FutureView.qml                                 Qt 6.4 cannot create its components bound
bound        app/ui/ListDetailSplit.qml                            Qt 6.4 cannot create its components bound
bound        app/ui/ForwardSheet.qml                               Qt 6.4 cannot create its components bound
bound        app/ui/PickPeoplePage.qml                             Qt 6.4 cannot create its components bound
bound        app/ui/RegionColumn.qml                               Qt 6.4 cannot create its components bound
bound        app/ui/TaskFiles.qml                                  Qt 6.4 cannot create its components bound
bound        app/ui/UiHost.qml                                     Qt 6.4 cannot create its components bound
bound        app/ui/bubbles/MessageContent.qml                     Qt 6.4 cannot create its components bound
bound        app/ui/media_preview/DesktopPreviewApp.qml            Qt 6.4 cannot create its components bound
bound        app/ui/media_preview/MediaGallery.qml                 Qt 6.4 cannot create its components bound
"""

RULES = ("wrapper", "retired", "kit-hex", "row-kind", "page-folder", "page-qrc", "page-map", "bound", "bound-face")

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

# Comments, skipping string literals (a URL's // is not a comment).
comment_or_string = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/', re.S)
root_type = re.compile(r"^([A-Z][A-Za-z0-9_.]*)\s*\{", re.M)
hex_colour = re.compile(r"[\"']#[0-9A-Fa-f]{3,8}[\"']")
row_kind = re.compile(r"\bqelRowKind\s*:\s*([^\n;]+)")
bound = re.compile(r"^\s*pragma\s+ComponentBehavior\s*:\s*Bound\s*;?\s*$", re.M)
face_component = re.compile(r"^\s*(content|empty)\s*:\s*Component\s*\{", re.M)
include = re.compile(r'^\s*#\s*include\s+"pages/([^/"]+)/', re.M)
qml_import = re.compile(r"^\s*import\s+(Velmora\.Pages\.[A-Za-z.]+)", re.M)
page_module = re.compile(r"velmora_page_module\(\s*(Velmora\.Pages\.[A-Za-z.]+)")
qrc = re.compile(r"qrc:")
untyped = re.compile(r"Q_PROPERTY\(\s*QVariant(?:Map|List)\b|Q_INVOKABLE\s+(?:velmora::)?QVariant(?:Map|List)\b")


def text_of(path):
    return path.read_text(encoding="utf-8")


def uncommented(text):
    # A comment leaves its line breaks, so line numbers still hold.
    return comment_or_string.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else "\n" * m.group(0).count("\n"), text)


def code_of(path):
    return uncommented(text_of(path))


def check(root):
    """Every fault under root as (rule, path relative to root, message)."""
    app = root / "app"
    kit = app / "kestrio_ui"
    pages = app / "pages"
    faults = []

    def fault(rule, path, message):
        faults.append((rule, path.relative_to(root).as_posix(), message))

    qml_files = sorted(app.glob("**/*.qml"))
    for path in qml_files:
        code = code_of(path)
        if kit not in path.parents:
            name = path.stem
            first = root_type.search(code)
            want = WRAPPERS.get(name)
            if want and (not first or first.group(1) != want):
                fault("wrapper", path, f"redraws {want}; its root must be {want}")
            if name in RETIRED:
                fault("retired", path, "a stand-in the kit replaced; use the kit's view")
        else:
            for n, line in enumerate(code.split("\n"), 1):
                if hex_colour.search(line):
                    fault("kit-hex", path, f"line {n}: a hex colour in the kit; read it from the theme's tokens")
        for m in row_kind.finditer(code):
            if not m.group(1).strip().startswith("QelLayout."):
                fault("row-kind", path, f"qelRowKind must be a QelLayout row kind, not {m.group(1).strip()}")
        if not bound.search(code):
            fault("bound", path, "needs pragma ComponentBehavior: Bound")
        elif face_component.search(code):
            fault("bound-face", path, "a bound Component handed to an AsyncView face, which Qt 6.4 cannot create")

    def folder_of(path):
        # The top page folder under app/pages (a nested module belongs to its folder).
        parts = path.relative_to(pages).parts
        return pages / parts[0] if len(parts) > 1 else None

    modules_of = {}
    for cmake in sorted(pages.glob("**/CMakeLists.txt")):
        m = page_module.search(text_of(cmake))
        own = folder_of(cmake)
        if m and own is not None:
            modules_of.setdefault(own, set()).add(m.group(1))

    for path in sorted(pages.glob("**/*")):
        own = folder_of(path)
        if own is None or path.suffix not in {".cpp", ".h", ".qml"}:
            continue
        code = code_of(path)
        if path.suffix == ".qml":
            for uri in qml_import.findall(code):
                if uri not in modules_of.get(own, set()):
                    fault("page-folder", path, f"imports the page module {uri}; share it through app/ui")
            continue
        for other in include.findall(code):
            if pages / other != own:
                fault("page-folder", path, f"includes the page folder {other}; share it through app/ui")
        if qrc.search(code):
            fault("page-qrc", path, "a qrc: URL in page code; open the page by its route")
        if path.suffix == ".h":
            for m in untyped.finditer(code):
                fault("page-map", path, f"hands QML an untyped map or list ({m.group(0).strip()}); use a gadget")
    return faults


def self_test(fixture):
    """The fixture must fire every rule, on exactly the files its expected.txt names."""
    want = set()
    for line in text_of(fixture / "expected.txt").split("\n"):
        if line.strip() and not line.startswith("#"):
            rule, path = line.split()
            want.add((rule, path))
    got = {(rule, path) for rule, path, _ in check(fixture)}
    problems = [f"self-test: {rule} {path} was expected and not reported" for rule, path in sorted(want - got)]
    problems += [f"self-test: {rule} {path} was reported and not expected" for rule, path in sorted(got - want)]
    problems += [f"self-test: no fixture breaks the rule {rule}" for rule in RULES
                 if rule not in {r for r, _ in want}]
    return problems


def allowed():
    entries = set()
    for line in ALLOWED.strip().split("\n"):
        rule, path = line.split()[:2]
        assert rule in RULES, f"allow-list names an unknown rule {rule}"
        entries.add((rule, path))
    return entries


def main():
    here = pathlib.Path(__file__).resolve().parent
    problems = self_test(here / "screen_rules_fixture")
    for problem in problems:
        print(problem)

    allow = allowed()
    faults = check(pathlib.Path(sys.argv[1]).resolve())

    def entry_of(rule, path):
        if (rule, path) in allow:
            return rule, path
        return next((e for e in sorted(allow) if e[0] == rule and e[1].endswith("/") and path.startswith(e[1])),
                    None)

    used = {entry_of(rule, path) for rule, path, _ in faults}
    bad = [(rule, path, message) for rule, path, message in faults if entry_of(rule, path) is None]
    for rule, path, message in bad:
        print(f"{path}: [{rule}] {message}")
    for rule, path in sorted(allow - used):
        print(f"note: allowed {rule} {path} no longer occurs; take it off the list")
    print(f"{len(bad)} faults, {len(faults) - len(bad)} allowed")
    return 1 if bad or problems else 0


if __name__ == "__main__":
    sys.exit(main())
