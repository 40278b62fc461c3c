/*
 * Turns a favourite's kind and fields into what the favourites pages show and offer: pills, menu
 * entries, summaries, meta lines and file names. The functions keep no state, so callers pass in
 * the language and, for card times, the current time. Menus take two steps: one function picks the
 * entries in display order from the kind, and a label function then words one entry at a time. An
 * unknown kind is not an error: it gets a menu of forward and delete, and a summary built like
 * that of a file.
 */
#include "pages/favorites_page/favorites_rules.h"

#include "core/format/format.h"
#include "core/format/time_labels.h"
#include "l10n/localized_pick.h"

#include <QDateTime>
#include <QLocale>

namespace velmora::favorites {

namespace {

// Exact, case-sensitive match; the Latin-1 view lets the literal be compared without building a
// QString.
bool is(const QString &kind, const char *name)
{
    return kind == QLatin1String(name);
}

} // namespace

std::vector<KindPill> kindPills(bool chinese)
{
    const auto pick = [chinese](const char *zh, const char *en) { return localizedPick(chinese, zh, en); };
    // The empty value stands for no filter, the same convention FavoritesPageState::filtered()
    // relies on.
    return {{QString(), pick("全部", "All")},
            {QStringLiteral("media"), pick("图片与视频", "Photos & videos")},
            {QStringLiteral("link"), pick("链接", "Links")},
            {QStringLiteral("file"), pick("文件", "Files")},
            {QStringLiteral("voice"), pick("语音", "Voice")},
            {QStringLiteral("text"), pick("文字", "Text")}};
}

std::vector<ItemAction> itemActions(const QString &kind)
{
    std::vector<ItemAction> out;
    if (!is(kind, "voice"))
        out.push_back(ItemAction::Forward);
    if (is(kind, "text") || is(kind, "link"))
        out.push_back(ItemAction::Copy);
    if (is(kind, "link"))
        out.push_back(ItemAction::Open);
    // Added without a condition, so the sheet is never empty: "voice" gives just Delete, "link"
    // gives Forward, Copy, Open, Delete.
    out.push_back(ItemAction::Delete);
    return out;
}

std::vector<DetailMenu> detailMenu(const QString &kind)
{
    std::vector<DetailMenu> out;
    if (!is(kind, "voice"))
        out.push_back(DetailMenu::Forward);
    if (is(kind, "text") || is(kind, "link"))
        out.push_back(DetailMenu::Copy);
    // These are the same four kinds hasFile() accepts; a new kind with a file has to be added in
    // both places. An "image" ends up with Forward, SaveAs, Delete.
    if (is(kind, "image") || is(kind, "file") || is(kind, "voice") || is(kind, "video"))
        out.push_back(DetailMenu::SaveAs);
    out.push_back(DetailMenu::Delete);
    return out;
}

QString itemActionLabel(bool chinese, ItemAction action)
{
    switch (action) {
    case ItemAction::Forward:
        return localizedPick(chinese, "转发", "Forward");
    case ItemAction::Copy:
        return localizedPick(chinese, "复制", "Copy");
    case ItemAction::Open:
        return localizedPick(chinese, "打开链接", "Open link");
    // Delete shares the return below the switch, which also gives a value outside the enum a
    // label. With no default case, compilers can warn when a new action lacks one.
    case ItemAction::Delete:
        break;
    }
    return localizedPick(chinese, "删除", "Delete");
}

QString detailMenuLabel(bool chinese, DetailMenu entry)
{
    switch (entry) {
    case DetailMenu::Forward:
        return localizedPick(chinese, "转发", "Forward");
    case DetailMenu::Copy:
        return localizedPick(chinese, "复制", "Copy");
    case DetailMenu::SaveAs:
        return localizedPick(chinese, "另存为", "Save as");
    case DetailMenu::Delete:
        break;
    }
    return localizedPick(chinese, "删除", "Delete");
}

bool hasFile(const QString &kind)
{
    return is(kind, "image") || is(kind, "video") || is(kind, "voice") || is(kind, "file");
}

QString voiceTitle(bool chinese, const Favorite &favorite)
{
    // A missing, zero or negative length counts as one second, so the title never reads 0″.
    const std::int64_t seconds = favorite.duration && *favorite.duration > 0 ? *favorite.duration : 1;
    return localizedPick(chinese, "语音 ", "Voice ") + QString::number(seconds) + QStringLiteral("″");
}

Summary summary(bool chinese, const Favorite &f)
{
    if (is(f.kind, "text"))
        return {QString(), f.content, QString()};
    if (is(f.kind, "link")) {
        const std::optional<QUrl> url = f.linkUri();
        // A link without a title shows its content instead, and the subtitle stays blank when no
        // URL can be had from it.
        return {QStringLiteral("🔗"), f.title.isEmpty() ? f.content : f.title, url ? url->host() : QString()};
    }
    if (is(f.kind, "image") || is(f.kind, "video"))
        return {};
    if (is(f.kind, "voice"))
        return {QStringLiteral("🔊"), voiceTitle(chinese, f), formatByteSize(f.size)};
    // Reached by "file" and by kinds not named above. An empty name stays empty here, unlike in
    // saveName().
    return {QStringLiteral("📄"), f.name, formatByteSize(f.size)};
}

QString cardMeta(bool chinese, const QString &localeTag, const Favorite &favorite, qint64 nowMs)
{
    QStringList parts;
    if (!favorite.source.isEmpty())
        parts << favorite.source;
    // The time is added in every case, so the separator appears only when there is a source before
    // it.
    parts << shortTimeLabel(chinese, localeTag, favorite.createdAt, nowMs);
    return parts.join(QStringLiteral(" · "));
}

QString usageLine(bool chinese, const FavoriteUsage &usage)
{
    const QString used = formatByteSize(usage.bytes);
    const QString quota = formatByteSize(usage.quota);
    // Word order differs between the languages, so each sentence is built whole instead of from
    // translated pieces.
    if (chinese)
        return QStringLiteral("已用 ") + used + QStringLiteral("，共 ") + quota + QStringLiteral(" · ") +
               QString::number(usage.count) + QStringLiteral(" 条");
    return used + QStringLiteral(" of ") + quota + QStringLiteral(" used · ") + QString::number(usage.count) +
           QStringLiteral(" items");
}

QString detailMeta(bool chinese, const Favorite &favorite)
{
    // The territory matters as well as the language, because the short date format follows it: US
    // English puts the month first.
    const QLocale locale(chinese ? QLocale::Chinese : QLocale::English, chinese ? QLocale::China : QLocale::UnitedStates);
    // createdAt is in seconds, while the nowMs of cardMeta() is in milliseconds. The result is
    // local time, and its fixed HH:mm pattern gives a 24-hour clock in both languages.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(favorite.createdAt);
    const QString when = locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         at.time().toString(QStringLiteral("HH:mm"));
    if (favorite.source.isEmpty())
        return when;
    return localizedPick(chinese, "来自 ", "From ") + favorite.source + QStringLiteral(" · ") + when;
}

QString previewName(const Favorite &favorite)
{
    if (!favorite.name.isEmpty())
        return favorite.name;
    // Kinds other than "video" fall back to the image name, so callers should pass a picture or a
    // video.
    return is(favorite.kind, "video") ? QStringLiteral("video.mp4") : QStringLiteral("image.jpg");
}

QString saveName(const Favorite &favorite)
{
    return favorite.name.isEmpty() ? QStringLiteral("file") : favorite.name;
}

QString clockLabel(std::int64_t seconds)
{
    return formatClock(seconds);
}

} // namespace velmora::favorites
