#pragma once

// Layout decisions of the kit's surfaces, kept out of QML so they can be tested.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QJSValue;
class QQmlEngine;
class QQuickItem;
#include <vector>

namespace velmora {

// Badge: nothing, a dot, or a label. An empty text counts as no text, so clearing it hides
// the label.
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

// The QML forms of the decisions above; kinds are QelLayout's enums (whole numbers, which Qt 6.4's
// compiled bindings read where they cannot read an enum-typed member of a value type).
struct QelBadgeFaceValue {
    Q_GADGET
    QML_VALUE_TYPE(qelBadgeFace)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(QString text MEMBER text)
public:
    int kind = 0;
    QString text;
    bool operator==(const QelBadgeFaceValue &) const = default;
};

struct QelRowSeparatorValue {
    Q_GADGET
    QML_VALUE_TYPE(qelRowSeparator)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(double start MEMBER start)
    Q_PROPERTY(double end MEMBER end)
    // Top of the separator in the column's coordinates.
    Q_PROPERTY(double y MEMBER y)
public:
    int kind = 0;
    double start = 0;
    double end = 0;
    double y = 0;
    bool operator==(const QelRowSeparatorValue &) const = default;
};

struct QelRowBlockValue {
    Q_GADGET
    QML_VALUE_TYPE(qelRowBlock)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(QList<int> items MEMBER items)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(int count MEMBER count)
public:
    int kind = 0;
    QList<int> items;
    int index = 0;
    int count = 0;
    bool operator==(const QelRowBlockValue &) const = default;
};

// How the grouping sees a QML row: its `qelRowKind` (a QelLayout row kind; list items by
// default), `standalone`, `spaced` and `hasLeading` properties.
QelRowItem qelRowItemOf(const QObject *row);

// QML access to the decisions above.
class QelLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum BadgeKind { BadgeNone = QelBadgeFace::None, BadgeDot = QelBadgeFace::Dot, BadgeLabel = QelBadgeFace::Label };
    Q_ENUM(BadgeKind)
    enum RowKind {
        RowListItem = QelRowItem::ListItem,
        RowSizedBox = QelRowItem::SizedBox,
        RowDivider = QelRowItem::Divider,
        RowOther = QelRowItem::Other
    };
    Q_ENUM(RowKind)
    enum BlockKind {
        BlockPassThrough = QelRowBlock::PassThrough,
        BlockSection = QelRowBlock::Section,
        BlockCardRow = QelRowBlock::CardRow
    };
    Q_ENUM(BlockKind)
    enum SeparatorKind {
        SeparatorNone = QelRowSeparator::None,
        SeparatorGap = QelRowSeparator::Gap,
        SeparatorDivider = QelRowSeparator::Divider
    };
    Q_ENUM(SeparatorKind)

    static QelLayout *instance();
    static QelLayout *create(QQmlEngine *engine, QJSEngine *);

    // count: a number or undefined
    Q_INVOKABLE velmora::QelBadgeFaceValue badge(const QVariant &count, const QString &text, bool dot,
                                                 int max = 99) const;
    Q_INVOKABLE QString avatarInitial(const QString &name) const { return qelAvatarInitial(name); }
    Q_INVOKABLE QString cellInitial(const QString &name) const { return qelCellInitial(name); }
    // seed: a number from QML; undefined (NaN) or out of range counts as 0.
    Q_INVOKABLE int toneIndex(double seed) const;
    Q_INVOKABLE QList<int> groupCells(int memberCount) const;
    Q_INVOKABLE int iconAccentIndex(const QString &icon) const;
    // The blocks the rows of a page make: the container's child items in order (see
    // qelRowItemOf). count: pass the container's child count, so bindings follow it.
    Q_INVOKABLE QList<velmora::QelRowBlockValue> groupListRows(QQuickItem *container, bool lazy,
                                                               int count = 0) const;
    // The same for rows that are not yet children of anything (a view's declared rows).
    Q_INVOKABLE QList<velmora::QelRowBlockValue> groupRows(const QJSValue &rows, bool lazy) const;
    Q_INVOKABLE int rowDividerIndent(QObject *row) const;
    // Whether a list item sits in a grouped block, a card row or a card (an ancestor with a true
    // `qelRowScope`), so it draws no card of its own. parent: passed so bindings follow it.
    Q_INVOKABLE bool insideGroup(QQuickItem *item, QQuickItem *parent) const;
    // Whether the list of values holds the value (QML equality of values).
    Q_INVOKABLE bool containsValue(const QVariantList &values, const QVariant &value) const;
    // Pull-to-refresh: a pull this far arms a refresh on release.
    Q_INVOKABLE bool refreshArmed(double pull, double viewportHeight) const;

    // Forms
    Q_INVOKABLE QString codeDigits(const QString &text, int length) const;
    Q_INVOKABLE int activeCodeCell(int textLength, int length, bool focused, bool enabled, bool error) const;
    Q_INVOKABLE int segmentIndex(const QVariantList &segments, const QVariant &value) const;
    Q_INVOKABLE QString selectLabel(const QVariantList &options, const QVariant &value,
                                    const QVariant &valueText) const;
    Q_INVOKABLE QVariantList selectActions(const QVariantList &options, const QVariant &value) const;

    // Navigation
    Q_INVOKABLE int clampIndex(int index, int count) const;
    Q_INVOKABLE bool showsRail(double width, double breakpoint) const;
    Q_INVOKABLE double tabLabelScale(double systemScale) const;

private:
    explicit QelLayout(QObject *parent = nullptr) : QObject(parent) {}
};

} // namespace velmora
