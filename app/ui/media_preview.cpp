#include "ui/media_preview.h"

#include "core/state/providers.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <algorithm>

namespace velmora {

WindowChannel::~WindowChannel() = default;

WindowChannelRefusal::WindowChannelRefusal(QString code, QString message)
    : m_code(std::move(code)), m_message(std::move(message)),
      m_what(QStringLiteral("WindowChannelRefusal(%1, %2)").arg(m_code, m_message).toStdString())
{
}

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

const Provider<std::shared_ptr<WindowChannel>> windowChannelProviderInstance{
    "windowChannelProvider", [](Ref &) { return std::shared_ptr<WindowChannel>(); }, Lifetime::KeepAlive};
} // namespace

const Provider<std::shared_ptr<WindowChannel>> &windowChannelProvider = windowChannelProviderInstance;

QVariantMap mediaPreviewRequest(const QString &name, const PreviewOptions &options, const QString &language)
{
    std::vector<PreviewItem> gallery = options.gallery;
    if (gallery.empty())
        gallery.push_back(PreviewItem{options.path, options.bytes, name, options.video});
    const int count = int(gallery.size());
    const PreviewItem &selected = gallery[size_t(std::clamp(options.index, 0, count - 1))];

    // QVariantMap sorts its keys; the channel's codec does not depend on their order.
    QVariantMap request = itemMap(selected);
    request.insert(QStringLiteral("language"), language);
    if (count >= 2) {
        request.insert(QStringLiteral("index"), options.index);
        QVariantList items;
        for (const PreviewItem &item : gallery)
            items.push_back(itemMap(item));
        request.insert(QStringLiteral("items"), items);
    }
    return request;
}

QCoro::Task<> showMediaPreviewWindow(ViewContext context, std::shared_ptr<WindowChannel> channel, QString name,
                                     PreviewOptions options)
{
    if (!channel)
        throw MissingChannelHandler();
    const QVariantMap request = mediaPreviewRequest(name, options, AppLocale::instance().language());
    try {
        co_await channel->invokeMethod(QStringLiteral("openMediaPreview"), request);
    } catch (const WindowChannelRefusal &) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick(context.localizations(),
                                                   QStringLiteral("没有可以打开此文件的应用"),
                                                   QStringLiteral("No app can open this file")));
    }
}

} // namespace velmora
