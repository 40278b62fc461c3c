#include "kestrio_ui/surfaces.h"

#include <QVariantMap>

#include <cstdlib>

namespace velmora {

QelBadgeFace qelBadgeFace(std::optional<int> count, const QString &text, bool dot, int max)
{
    const int n = count.value_or(0);
    const bool hasText = !text.isNull();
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
    const int len = s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1;
    return s.left(len);
}
} // namespace

QString qelAvatarInitial(const QString &name)
{
    const QString first = firstCodePoint(name.trimmed());
    return first.isEmpty() ? QStringLiteral("?") : first.toUpper();
}

QString qelCellInitial(const QString &name)
{
    const QString first = firstCodePoint(name);
    return first.isEmpty() ? QStringLiteral("?") : first;
}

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
        return {0, 1, 2, 2};
    default:
        return {0, 1, 2, 3};
    }
}

int qelIconAccentIndex(uint codePoint)
{
    return int(codePoint % 6);
}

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
            out.push_back({QelRowBlock::PassThrough, {run[0]}, 0, 0});
        } else {
            out.push_back({QelRowBlock::Section, run, 0, 0});
        }
        run.clear();
    };
    for (int i = 0; i < int(items.size()); ++i) {
        if (items[i].kind == QelRowItem::ListItem && !items[i].standalone) {
            run.push_back(i);
            continue;
        }
        flush();
        out.push_back({QelRowBlock::PassThrough, {i}, 0, 0});
    }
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
        if (plain(rows[i]) || plain(rows[i - 1]))
            continue;
        if (usesSpacing && (rows[i].spaced || rows[i - 1].spaced))
            out[i] = {QelRowSeparator::Gap, 16, 0};
        else
            out[i] = {QelRowSeparator::Divider, double(rowDividerIndent(rows[i])), 16};
    }
    return out;
}

QVariantMap QelLayout::badge(const QVariant &count, const QString &text, bool hasText, bool dot,
                             int max) const
{
    std::optional<int> n;
    if (count.isValid() && !count.isNull() && count.canConvert<int>())
        n = count.toInt();
    const QelBadgeFace f =
        qelBadgeFace(n, hasText ? (text.isNull() ? QStringLiteral("") : text) : QString(), dot, max);
    static const char *kinds[] = {"none", "dot", "label"};
    return {{QStringLiteral("kind"), QString::fromLatin1(kinds[f.kind])}, {QStringLiteral("text"), f.text}};
}

QVariantList QelLayout::groupCells(int memberCount) const
{
    QVariantList out;
    for (int i : qelGroupCells(memberCount))
        out.append(i);
    return out;
}

int QelLayout::iconAccentIndex(const QString &icon) const
{
    if (icon.isEmpty())
        return 0;
    return qelIconAccentIndex(icon.toUcs4().value(0));
}

QVariantList QelLayout::separators(const QVariantList &rows, bool usesSpacing) const
{
    std::vector<QelRowItem> items;
    for (const QVariant &v : rows) {
        const QVariantMap m = v.toMap();
        const QString kind = m.value(QStringLiteral("kind")).toString();
        QelRowItem r;
        r.kind = kind == QLatin1String("item")      ? QelRowItem::ListItem
                 : kind == QLatin1String("box")     ? QelRowItem::SizedBox
                 : kind == QLatin1String("divider") ? QelRowItem::Divider
                                                    : QelRowItem::Other;
        r.spaced = m.value(QStringLiteral("spaced")).toBool();
        r.hasLeading = m.value(QStringLiteral("leading")).toBool();
        items.push_back(r);
    }
    QVariantList out;
    static const char *kinds[] = {"none", "gap", "divider"};
    for (const auto &s : groupedSeparators(items, usesSpacing)) {
        out.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kinds[s.kind])},
                               {QStringLiteral("start"), s.startIndent},
                               {QStringLiteral("end"), s.endIndent}});
    }
    return out;
}

} // namespace velmora
