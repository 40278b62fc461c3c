#pragma once

// The favourites pages' pure decisions: the kind pills, the actions a favourite offers in the
// list and in its detail page, and how a card, its summary and the usage line read.

#include "data/mine.h"

#include <QString>
#include <vector>

namespace velmora::favorites {

constexpr int kDebounceMs = 350;
// The next page loads when the end is nearer than this.
constexpr double kPagingDistance = 600;

struct KindPill {
    QString value; // sent to the service; "" all, "media" pictures and videos
    QString label;
};
std::vector<KindPill> kindPills(bool chinese);

enum class ItemAction { Forward, Copy, Open, Delete };
// The list's sheet: forward (not voice), copy (text, link), open (link), delete.
std::vector<ItemAction> itemActions(const QString &kind);
enum class DetailMenu { Forward, Copy, SaveAs, Delete };
// The detail page's menu: forward (not voice), copy (text, link), save as (files), delete.
std::vector<DetailMenu> detailMenu(const QString &kind);
QString itemActionLabel(bool chinese, ItemAction action);
QString detailMenuLabel(bool chinese, DetailMenu entry);

// Whether the favourite's file lives on the service (picture, video, voice, document).
bool hasFile(const QString &kind);

// The card's summary row: a tile's title and subtitle by kind (the text itself for "text";
// pictures and videos show a thumbnail instead).
struct Summary {
    QString icon;
    QString title;
    QString subtitle;
};
Summary summary(bool chinese, const Favorite &favorite);
// "Voice 3″" (1 second without a length).
QString voiceTitle(bool chinese, const Favorite &favorite);
// The muted line under a card: source and time, joined by " · ".
QString cardMeta(bool chinese, const QString &localeTag, const Favorite &favorite, qint64 nowMs);
// "已用 1.2 MB，共 1 GB · 3 条" / "1.2 MB of 1 GB used · 3 items".
QString usageLine(bool chinese, const FavoriteUsage &usage);
// "来自 source · " and the date and time of the detail page.
QString detailMeta(bool chinese, const Favorite &favorite);
// The preview window's name: the favourite's, else "video.mp4" or "image.jpg".
QString previewName(const Favorite &favorite);
// The name a saved copy proposes: the favourite's, else "file".
QString saveName(const Favorite &favorite);
// "m:ss" of a video's length.
QString clockLabel(std::int64_t seconds);

} // namespace velmora::favorites
