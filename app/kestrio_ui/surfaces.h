#pragma once

// Layout decisions of the kit's surfaces, kept out of QML so they can be tested.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace velmora {

// Badge: nothing, a dot, or a label.
struct QelBadgeFace {
    enum Kind { None, Dot, Label } kind = None;
    QString text;
    bool operator==(const QelBadgeFace &) const = default;
};
QelBadgeFace qelBadgeFace(std::optional<int> count, const QString &text, bool dot, int max = 99);

// First code point of the trimmed name, upper-cased; "?" for a blank name.
QString qelAvatarInitial(const QString &name);
// Group cells use the name as it stands: first code point, "?" when empty.
QString qelCellInitial(const QString &name);
int qelToneIndex(qint64 seed);
// Member index shown in each quarter (left to right, top to bottom) for the first four members.
std::vector<int> qelGroupCells(int memberCount);
// QelAccent index of an icon code point (blue, green, orange, red, purple, teal).
int qelIconAccentIndex(uint codePoint);

// A page row as the grouping sees it.
struct QelRowItem {
    enum Kind { ListItem, SizedBox, Divider, Other } kind = Other;
    bool standalone = false;
    bool spaced = false;     // set off by a gap instead of a divider (labelled form fields)
    bool hasLeading = false; // leading view or icon: dividers start at 72
};

struct QelRowBlock {
    enum Kind { PassThrough, Section, CardRow } kind = PassThrough;
    std::vector<int> items; // indices into the input
    int index = 0;          // CardRow: position in its run
    int count = 0;          // CardRow: length of its run
    bool operator==(const QelRowBlock &) const = default;
};
std::vector<QelRowBlock> groupListRows(const std::vector<QelRowItem> &items, bool lazy);

int rowDividerIndent(const QelRowItem &row);

// What separates row i from row i − 1 inside a grouped block.
struct QelRowSeparator {
    enum Kind { None, Gap, Divider } kind = None;
    double startIndent = 0; // Gap: its height
    double endIndent = 0;
    bool operator==(const QelRowSeparator &) const = default;
};
std::vector<QelRowSeparator> groupedSeparators(const std::vector<QelRowItem> &rows, bool usesSpacing);

// QML access to the decisions above.
class QelLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit QelLayout(QObject *parent = nullptr) : QObject(parent) {}
    // count: a number or undefined; answers {kind: "none"|"dot"|"label", text}
    Q_INVOKABLE QVariantMap badge(const QVariant &count, const QString &text, bool hasText, bool dot,
                                  int max = 99) const;
    Q_INVOKABLE QString avatarInitial(const QString &name) const { return qelAvatarInitial(name); }
    Q_INVOKABLE QString cellInitial(const QString &name) const { return qelCellInitial(name); }
    Q_INVOKABLE int toneIndex(double seed) const { return qelToneIndex(qint64(seed)); }
    Q_INVOKABLE QVariantList groupCells(int memberCount) const;
    Q_INVOKABLE int iconAccentIndex(const QString &icon) const;
    // rows: list of {kind: "item"|"box"|"divider"|"other", spaced, leading}; answers one
    // separator per row: {kind: "none"|"gap"|"divider", start, end}
    Q_INVOKABLE QVariantList separators(const QVariantList &rows, bool usesSpacing) const;
};

} // namespace velmora
