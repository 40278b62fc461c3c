/*
 * Builds the request map for a media preview window and sends it over the window channel. For chat
 * media, openChatMedia() collects the recent entries into a gallery around the opened one and
 * passes it on to showMediaPreviewWindow(), which has mediaPreviewRequest() make the map.
 * previewItemsOf() reads an item list back into the same PreviewItem form; it looks for the keys
 * that itemMap() writes, so the two must change together.
 */
#include "ui/media_preview.h"

#include "data/local/chat_database.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "platform/window_channel.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <algorithm>

namespace velmora {

namespace {
QVariantMap itemMap(const PreviewItem &item)
{
    QVariantMap m{{QStringLiteral("name"), item.name}, {QStringLiteral("video"), item.video}};
    // An unset path or bytes leaves its key out, so a reader can tell absent from empty.
    if (item.path)
        m.insert(QStringLiteral("path"), *item.path);
    if (item.bytes)
        m.insert(QStringLiteral("bytes"), *item.bytes);
    return m;
}
} // namespace

std::vector<PreviewItem> previewItemsOf(const QVariant &items)
{
    std::vector<PreviewItem> out;
    if (items.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &element : items.toList()) {
        // Skipped elements take no place in the result: a map, a string and a map give two items,
        // the last at position 1.
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap m = element.toMap();
        PreviewItem item;
        const QVariant p = m.value(QStringLiteral("path"));
        // A value of another type leaves the field unset, but the item is kept, even with neither
        // path nor bytes, so later positions hold.
        if (p.typeId() == QMetaType::QString)
            item.path = p.toString();
        const QVariant b = m.value(QStringLiteral("bytes"));
        if (b.typeId() == QMetaType::QByteArray)
            item.bytes = b.toByteArray();
        item.name = m.value(QStringLiteral("name")).toString();
        const QVariant v = m.value(QStringLiteral("video"));
        // The type is checked first because toBool() would also turn a number such as 1 into true.
        item.video = v.typeId() == QMetaType::Bool && v.toBool();
        out.push_back(std::move(item));
    }
    return out;
}

QVariantMap mediaPreviewRequest(const QString &name, const PreviewOptions &options, const QString &language)
{
    std::vector<PreviewItem> gallery = options.gallery;
    // Without a gallery the single file becomes its only item, so count is at least 1 and the
    // clamp below has a valid range.
    if (gallery.empty())
        gallery.push_back(PreviewItem{options.path, options.bytes, name, options.video});
    const int count = int(gallery.size());
    // With three items, an index of 7 picks item 2 and -1 picks item 0.
    const int index = std::clamp(options.index, 0, count - 1);

    // QVariantMap sorts its keys; the channel's codec does not depend on their order.
    QVariantMap request = itemMap(gallery[size_t(index)]);
    request.insert(QStringLiteral("language"), language);
    // A lone item travels only as the top-level fields. From two on the whole list goes along too,
    // including the item already at the top level.
    if (count >= 2) {
        // As asked: the preview clamps it against the items it receives.
        request.insert(QStringLiteral("index"), options.index);
        QVariantList items;
        for (const PreviewItem &item : gallery)
            items.push_back(itemMap(item));
        request.insert(QStringLiteral("items"), items);
    }
    return request;
}

QCoro::Task<> showMediaPreviewWindow(ViewContext context, QString name, PreviewOptions options)
{
    const QVariantMap request = mediaPreviewRequest(name, options, AppLocale::instance().language());
    const WindowChannel window;
    // The view can go away during the wait, so the handler asks mounted() before it uses the
    // prompts.
    try {
        co_await window.openMediaPreview(request);
    } catch (const PlatformException &) {
        // The runner's error reply; no runner at all (MissingPluginException) passes on.
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick(context.localizations(), QStringLiteral("没有可以打开此文件的应用"),
                                                   QStringLiteral("No app can open this file")));
    }
}

QString chatMediaName(const ChatEntry &entry, bool video)
{
    if (entry.attachment && !entry.attachment->name.isEmpty())
        return entry.attachment->name;
    return video ? QStringLiteral("video.mp4") : QStringLiteral("image.jpg");
}

std::optional<ChatMediaGallery> chatMediaGallery(const QList<ChatEntry> &recent, const ChatEntry &opened,
                                                 const QString &path, bool video,
                                                 const std::function<bool(const QString &)> &usable)
{
    ChatMediaGallery gallery;
    bool found = false;
    for (const ChatEntry &e : recent) {
        const bool isOpened = e.entryKey == opened.entryKey;
        // The opened entry takes the caller's path and video flag and skips the delivery and file
        // checks below, so it is shown whatever its row says.
        if (isOpened) {
            found = true;
            // Read before the push, so it is the item's own position; skipped entries do not
            // count. With five earlier entries of which two are usable, the index is 2.
            gallery.index = int(gallery.items.size());
            gallery.items.push_back(PreviewItem{path, std::nullopt, chatMediaName(opened, video), video});
            continue;
        }
        if (e.delivery != Delivery::delivered)
            continue;
        // Without a usable() test no other entry passes, which leaves the opened one alone in the
        // gallery.
        if (!e.localPath || e.localPath->isEmpty() || !usable || !usable(*e.localPath))
            continue;
        const bool isVideo = e.kind == QLatin1String("video");
        gallery.items.push_back(PreviewItem{*e.localPath, std::nullopt, chatMediaName(e, isVideo), isVideo});
    }
    // The opened entry is not among the recent ones, so no index could point to it; the caller
    // then shows it by itself.
    if (!found)
        return std::nullopt;
    return gallery;
}

QCoro::Task<> openChatMedia(ViewContext context, std::shared_ptr<ChatDatabase> database, ChatEntry entry,
                            QString path, bool video, std::function<bool(const QString &)> usable)
{
    const QString name = chatMediaName(entry, video);
    PreviewOptions options;
    options.path = path;
    options.video = video;
    if (database) {
        QCoro::Task<QList<ChatEntry>> loading = database->recentMedia(entry.roomId);
        const QList<ChatEntry> recent = co_await std::move(loading);
        // If the view went away while the entries loaded, no window is opened.
        if (!context.mounted())
            co_return;
        // Without a database or a gallery, the path and video flag set above still describe the
        // one file to show.
        if (auto gallery = chatMediaGallery(recent, entry, path, video, usable)) {
            options.gallery = std::move(gallery->items);
            options.index = gallery->index;
        }
    }
    QCoro::Task<> showing = showMediaPreviewWindow(std::move(context), name, std::move(options));
    co_await std::move(showing);
}

} // namespace velmora
