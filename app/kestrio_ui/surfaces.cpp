/*
 * Decides what badges, initials, tones, icon accents and grouped rows look like, as plain
 * functions over plain values, with QelLayout methods that open them to QML. A wrapper converts
 * loosely typed QML input, calls the free function and, where needed, copies the result into a
 * value type with a whole-number kind. For rows, qelRowItemOf reads an item's dynamic properties,
 * groupListRows turns the items into blocks of indices, and groupedSeparators picks what stands
 * between neighbours. No result is cached; the state kept is the one QelLayout instance and the
 * gate that admits it.
 */
#include "kestrio_ui/surfaces.h"

#include "kestrio_ui/forms.h"
#include "kestrio_ui/lists.h"
#include "kestrio_ui/navigation.h"
#include "kestrio_ui/logging.h"
#include "l10n/qml_singleton.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora {

// Text wins over the count, and a label wins over the dot. A missing count becomes 0, so zero and
// negative counts show no number. With max 99, a count of 99 gives "99" and 100 gives "99+".
QelBadgeFace qelBadgeFace(std::optional<int> count, const QString &text, bool dot, int max)
{
    const int n = count.value_or(0);
    const bool hasText = !text.isEmpty();
    if (n <= 0 && !hasText)
        return dot ? QelBadgeFace{QelBadgeFace::Dot, {}} : QelBadgeFace{};
    if (hasText)
        return {QelBadgeFace::Label, text};
    return {QelBadgeFace::Label, n <= max ? QString::number(n) : QString::number(max) + QLatin1Char('+')};
}

namespace {
QString firstCodePoint(const QString &s)
{
    if (s.isEmpty())
        return {};
    // A character outside the basic plane takes two UTF-16 units, and taking one would cut an
    // emoji in half. An unpaired surrogate still counts as one unit.
    const int len = s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1;
    return s.left(len);
}
} // namespace

QString qelAvatarInitial(const QString &name)
{
    // Trimming first keeps a leading space from becoming the initial: " anna" gives "A" here,
    // while qelCellInitial returns the space.
    const QString first = firstCodePoint(name.trimmed());
    return first.isEmpty() ? QStringLiteral("?") : first.toUpper();
}

QString qelCellInitial(const QString &name)
{
    const QString first = firstCodePoint(name);
    return first.isEmpty() ? QStringLiteral("?") : first;
}

// The remainder takes the sign of the seed, so -7 gives -1 and then 1, the same tone as 7. The
// result stays within 0 to 5.
int qelToneIndex(qint64 seed)
{
    // The modulo comes first so the most negative seed has a magnitude too.
    return int(std::llabs(seed % 6));
}

std::vector<int> qelGroupCells(int memberCount)
{
    switch (memberCount) {
    case 0:
    case 1:
        return {};
    case 2:
        return {0, 1};
    case 3:
        // Three members still have four quarters to fill, so the last member takes both bottom
        // ones.
        return {0, 1, 2, 2};
    default:
        return {0, 1, 2, 3};
    }
}

int qelIconAccentIndex(uint codePoint)
{
    return int(codePoint % 6);
}

// Collects neighbouring list items in a run and emits it when another kind of row, or the end,
// interrupts. For item, item, box, item the result is Section {0, 1}, then pass-throughs for 2 and
// 3; with lazy on, the section becomes two card rows, 0 of 2 and 1 of 2. Each input index lands in
// exactly one block, in input order.
std::vector<QelRowBlock> groupListRows(const std::vector<QelRowItem> &items, bool lazy)
{
    std::vector<QelRowBlock> out;
    std::vector<int> run;
    auto flush = [&] {
        if (run.empty())
            return;
        if (lazy && run.size() >= 2) {
            for (std::size_t i = 0; i < run.size(); ++i)
                out.push_back({QelRowBlock::CardRow, {run[i]}, int(i), int(run.size())});
        } else if (run.size() == 1) {
            // A lone item is passed through in both modes, so a Section holds at least two rows.
            out.push_back({QelRowBlock::PassThrough, {run[0]}, 0, 0});
        } else {
            out.push_back({QelRowBlock::Section, run, 0, 0});
        }
        // The lambda shares run by reference; without this the next flush would emit the same rows
        // again.
        run.clear();
    };
    for (int i = 0; i < int(items.size()); ++i) {
        if (items[i].kind == QelRowItem::ListItem && !items[i].standalone) {
            run.push_back(i);
            continue;
        }
        // The pending run precedes this row in the input, so it must go out first to keep the
        // blocks in order.
        flush();
        out.push_back({QelRowBlock::PassThrough, {i}, 0, 0});
    }
    // A run that reaches the end has no later row to flush it.
    flush();
    return out;
}

int rowDividerIndent(const QelRowItem &row)
{
    return row.hasLeading ? 72 : 16;
}

std::vector<QelRowSeparator> groupedSeparators(const std::vector<QelRowItem> &rows, bool usesSpacing)
{
    std::vector<QelRowSeparator> out(rows.size());
    auto plain = [](const QelRowItem &r) {
        return r.kind == QelRowItem::SizedBox || r.kind == QelRowItem::Divider;
    };
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Entries on both sides of a box or divider row stay None, as does entry 0, which has no
        // row above it.
        if (plain(rows[i]) || plain(rows[i - 1]))
            continue;
        // One spaced row is enough for a gap both above and below it. Otherwise the divider's
        // indent follows the lower row: a row with a leading view under a plain one gets 72.
        if (usesSpacing && (rows[i].spaced || rows[i - 1].spaced))
            out[i] = {QelRowSeparator::Gap, 16, 0};
        else
            out[i] = {QelRowSeparator::Divider, double(rowDividerIndent(rows[i])), 16};
    }
    return out;
}

QelRowItem qelRowItemOf(const QObject *row)
{
    // Only views that say what they are (kit list items, boxes, dividers) are rows of a run;
    // anything else, a caption for one, breaks it.
    QelRowItem r;
    // A null row keeps the default kind Other. In groupRows an array entry that is no object
    // therefore still holds its index and breaks the run.
    if (!row)
        return r;
    // Only a QelLayout row kind counts: a text such as "other" would read as 0, a list item.
    const QVariant kind = row->property("qelRowKind");
    if (kind.isValid() && kind.metaType().id() != QMetaType::QString) {
        bool ok = false;
        // A number outside the enum is clamped before the cast, so 9 reads as Other and -1 as a
        // list item; a value that does not convert leaves Other.
        const int k = kind.toInt(&ok);
        if (ok)
            r.kind = QelRowItem::Kind(std::clamp(k, int(QelRowItem::ListItem), int(QelRowItem::Other)));
    }
    // A property the row does not declare comes back invalid, and that reads as false, so rows
    // declare only the flags they need.
    r.standalone = row->property("standalone").toBool();
    r.spaced = row->property("spaced").toBool();
    r.hasLeading = row->property("hasLeading").toBool();
    return r;
}

namespace {
std::vector<QelRowItem> rowItems(const QQuickItem *container)
{
    std::vector<QelRowItem> out;
    if (!container)
        return out;
    // Children are taken without a visibility check, so an index in a block is the index in
    // childItems().
    for (const QQuickItem *o : container->childItems())
        out.push_back(qelRowItemOf(o));
    return out;
}
} // namespace

QelLayout *QelLayout::instance()
{
    // The application object becomes the parent and owner, so the first call belongs after
    // QCoreApplication has been constructed.
    static QelLayout *layout = new QelLayout(QCoreApplication::instance());
    return layout;
}

QelLayout *QelLayout::create(QQmlEngine *engine, QJSEngine *)
{
    static QmlSingletonGate gate;
    QelLayout *layout = instance();
    return gate.admit(layout, engine, "QelLayout", lcKit()) ? layout : nullptr;
}

QelBadgeFaceValue QelLayout::badge(const QVariant &count, const QString &text, bool dot, int max) const
{
    std::optional<int> n;
    // QML's undefined and null both leave n empty. canConvert looks at the type, not the content,
    // so a string that is no number passes and becomes 0.
    if (count.isValid() && !count.isNull() && count.canConvert<int>())
        n = count.toInt();
    const QelBadgeFace f = qelBadgeFace(n, text, dot, max);
    return {int(f.kind), f.text};
}

int QelLayout::toneIndex(double seed) const
{
    // Converting NaN or a number past qint64 is undefined behaviour.
    const bool representable = std::isfinite(seed) && std::abs(seed) < 9.2e18;
    // The limit sits just below 2^63, about 9.22e18. Fractions are cut off, so 7.9 gives tone 1.
    return qelToneIndex(representable ? qint64(seed) : 0);
}

QList<int> QelLayout::groupCells(int memberCount) const
{
    const std::vector<int> cells = qelGroupCells(memberCount);
    return QList<int>(cells.begin(), cells.end());
}

int QelLayout::iconAccentIndex(const QString &icon) const
{
    if (icon.isEmpty())
        return 0;
    // toUcs4 joins a surrogate pair into one code point, so an icon outside the basic plane is
    // judged by its full value.
    return qelIconAccentIndex(icon.toUcs4().value(0));
}

QList<QelRowBlockValue> QelLayout::groupListRows(QQuickItem *rows, bool lazy, int) const
{
    QList<QelRowBlockValue> out;
    // The namespace qualifier is needed, since the bare name would find this member function
    // instead.
    for (const QelRowBlock &b : velmora::groupListRows(rowItems(rows), lazy))
        out.append({int(b.kind), QList<int>(b.items.begin(), b.items.end()), b.index, b.count});
    return out;
}

QList<QelRowBlockValue> QelLayout::groupRows(const QJSValue &rows, bool lazy) const
{
    // A list property or an array of views, whichever QML hands over.
    std::vector<QelRowItem> items;
    const int n = rows.property(QStringLiteral("length")).toInt();
    // The max keeps a negative length from turning into a huge unsigned size.
    items.reserve(std::size_t(std::max(0, n)));
    for (int i = 0; i < n; ++i)
        items.push_back(qelRowItemOf(rows.property(quint32(i)).toQObject()));
    QList<QelRowBlockValue> out;
    for (const QelRowBlock &b : velmora::groupListRows(items, lazy))
        out.append({int(b.kind), QList<int>(b.items.begin(), b.items.end()), b.index, b.count});
    return out;
}

int QelLayout::rowDividerIndent(QObject *row) const
{
    return velmora::rowDividerIndent(qelRowItemOf(row));
}

bool QelLayout::insideGroup(QQuickItem *item, QQuickItem *parent) const
{
    // The walk starts at a parent, so an item's own qelRowScope does not count. With both
    // arguments null it does not run and the answer is false.
    for (QQuickItem *p = parent ? parent : (item ? item->parentItem() : nullptr); p; p = p->parentItem()) {
        if (p->property("qelRowScope").toBool())
            return true;
    }
    return false;
}

bool QelLayout::containsValue(const QVariantList &values, const QVariant &value) const
{
    // Invalid entries are skipped, so searching for undefined gives false even when the list holds
    // one.
    return std::any_of(values.begin(), values.end(), [&](const QVariant &v) { return v.isValid() && v == value; });
}

bool QelLayout::refreshArmed(double pull, double viewportHeight) const
{
    return qelRefreshArmed(pull, viewportHeight);
}

QString QelLayout::codeDigits(const QString &text, int length) const
{
    return qelCodeDigits(text, length);
}

int QelLayout::activeCodeCell(int textLength, int length, bool focused, bool enabled, bool error) const
{
    return qelActiveCodeCell(textLength, length, focused, enabled, error);
}

int QelLayout::segmentIndex(const QVariantList &segments, const QVariant &value) const
{
    return qelSegmentIndex(segments, value);
}

QString QelLayout::selectLabel(const QVariantList &options, const QVariant &value, const QVariant &valueText) const
{
    return qelSelectLabel(options, value, valueText);
}

QVariantList QelLayout::selectActions(const QVariantList &options, const QVariant &value) const
{
    return qelSelectActions(options, value);
}

int QelLayout::clampIndex(int index, int count) const
{
    return qelClampIndex(index, count);
}

bool QelLayout::showsRail(double width, double breakpoint) const
{
    return qelShowsRail(width, breakpoint);
}

double QelLayout::tabLabelScale(double systemScale) const
{
    return qelTabLabelScale(systemScale);
}

} // namespace velmora
