#include "ui/media_preview.h"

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
    if (item.path)
        m.insert(QStringLiteral("path"), *item.path);
    if (item.bytes)
        m.insert(QStringLiteral("bytes"), *item.bytes);
    return m;
}
} // namespace

QVariantMap mediaPreviewRequest(const QString &name, const PreviewOptions &options, const QString &language)
{
    std::vector<PreviewItem> gallery = options.gallery;
    if (gallery.empty())
        gallery.push_back(PreviewItem{options.path, options.bytes, name, options.video});
    const int count = int(gallery.size());
    const int index = std::clamp(options.index, 0, count - 1);

    // QVariantMap sorts its keys; the channel's codec does not depend on their order.
    QVariantMap request = itemMap(gallery[size_t(index)]);
    request.insert(QStringLiteral("language"), language);
    if (count >= 2) {
        request.insert(QStringLiteral("index"), index);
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
    try {
        co_await window.openMediaPreview(request);
    } catch (const PlatformException &) {
        // The runner's error reply; no runner at all (MissingPluginException) passes on.
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick(context.localizations(), QStringLiteral("没有可以打开此文件的应用"),
                                                   QStringLiteral("No app can open this file")));
    }
}

} // namespace velmora
