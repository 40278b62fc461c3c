/*
 * Builds the services behind a favourite's actions and runs the actions themselves: forward, open
 * a link, delete. Services that need the repository or the chat engine stay empty without one, so
 * the actions test for them before they start. Each action is a coroutine that takes its arguments
 * by value, because the page that started it may be gone when a dialog or a request returns;
 * toasts check the context for the same reason.
 */
#include "pages/favorites_page/favorite_actions.h"

#include "data/attachment_rules.h"
#include "data/bubble_texts.h"
#include "data/link_card.h"
#include "l10n/localized_pick.h"
#include "platform/external_link.h"
#include "realtime/chat_sync.h"
#include "state/audio_player.h"
#include "state/chat_providers.h"
#include "state/mine.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/forward_sheet.h"
#include "ui/open_link.h"
#include "ui/page_state.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace velmora {

const Provider<FavoriteServices> favoriteServicesProvider{
    "favoriteServicesProvider", [](Ref &ref) {
        FavoriteServices s;
        s.files = ref.watch(favoriteFilesProvider);
        // Each lambda holds the repository by shared_ptr, so a copied FavoriteServices stays
        // usable for as long as a running action keeps it.
        if (const std::shared_ptr<MineRepository> mine = ref.watch(mineRepositoryProvider)) {
            s.favorites = [mine](std::int64_t before, QString kind, QString q) {
                return mine->favorites(before, std::move(kind), std::move(q));
            };
            s.deleteFavorites = [mine](std::vector<std::int64_t> ids) { return mine->deleteFavorites(std::move(ids)); };
        }
        // Held as a plain pointer: the container must outlive the services and their copies.
        ProviderContainer *container = &ref.container();
        s.chooseRooms = [container](ViewContext context) { return showForwardSheet(std::move(context), *container); };
        s.fetchLinkCard = [](QString url, QString title) -> QCoro::Task<LinkCard> {
            // A local of the coroutine, so it lives until the awaited fetch ends; handing back
            // fetch()'s task directly would destroy it first.
            const LinkMetadata metadata;
            co_return co_await metadata.fetch(std::move(url), std::move(title));
        };
        if (const std::shared_ptr<ChatSync> sync = ref.watch(chatSyncProvider)) {
            s.sendText = [sync](std::int64_t room, QString text) { return sync->sendText(room, std::move(text)); };
            s.sendLinkCard = [sync](std::int64_t room, LinkCard card) { return sync->sendLinkCard(room, std::move(card)); };
            s.sendVideo = [sync](std::int64_t room, QString path, int seconds, std::optional<int> w, std::optional<int> h) {
                return sync->sendVideo(room, std::move(path), seconds, w, h);
            };
            s.sendAttachment = [sync](std::int64_t room, QByteArray bytes, QString kind, QString name) {
                // Pictures go as they are, not re-encoded.
                return sync->sendAttachment(room, std::move(bytes), std::move(kind), std::move(name), true);
            };
        }
        return s;
    }};

const Provider<FavoritePlayerFactory> favoritePlayerFactoryProvider{
    "favoritePlayerFactoryProvider", [](Ref &) { return FavoritePlayerFactory([] { return makeMediaPlayer(); }); }};

namespace {

// Gives empty bytes for a file that can't be opened as well as for an empty one; sendTo() rejects
// both the same way. The path is taken by value since the call runs on a pool thread.
QByteArray readAll(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Clamps to 0..INT_MAX before the cast, so an out-of-range size can't wrap: -5 gives 0, 5000000000
// gives 2147483647, and a missing value stays missing.
std::optional<int> narrow(const std::optional<std::int64_t> &v)
{
    return v ? std::optional<int>(int(std::clamp<std::int64_t>(*v, 0, INT_MAX))) : std::nullopt;
}

void toast(const ViewContext &context, const QString &text)
{
    if (context.mounted() && context.prompts())
        context.prompts()->toast(text);
}

// Picks the send by kind: text and links need no file, every other kind first gets a local path.
// Rooms are served one after another, so an exception leaves the earlier rooms sent and the later
// ones untouched.
QCoro::Task<> sendTo(FavoriteServices services, Favorite favorite, std::vector<qint64> rooms)
{
    const QString &kind = favorite.kind;
    if (kind == QLatin1String("text")) {
        for (const qint64 room : rooms)
            co_await services.sendText(room, favorite.content);
        co_return;
    }
    if (kind == QLatin1String("link")) {
        const QString url = favorite.content;
        // Fetched once and reused, so every room gets the same card.
        const LinkCard card = co_await services.fetchLinkCard(url, favorite.title);
        for (const qint64 room : rooms)
            co_await services.sendLinkCard(room, card);
        co_return;
    }
    const QString path = co_await services.files->path(favorite);
    if (kind == QLatin1String("video")) {
        // A missing, zero or negative duration is sent as one second; 12 stays 12.
        const int seconds = favorite.duration && *favorite.duration > 0 ? int(*favorite.duration) : 1;
        for (const qint64 room : rooms)
            co_await services.sendVideo(room, path, seconds, narrow(favorite.width), narrow(favorite.height));
        co_return;
    }
    // Read on a pool thread, so a large file doesn't block the interface, and only once for all
    // rooms.
    const QByteArray bytes = co_await QtConcurrent::run(readAll, path);
    if (bytes.isEmpty())
        throw AttachmentRejected(QStringLiteral("empty"));
    const QString name = favorite.name.isEmpty() ? QStringLiteral("file") : favorite.name;
    for (const qint64 room : rooms)
        co_await services.sendAttachment(room, bytes, kind, name);
}

} // namespace

QCoro::Task<> forwardFavorite(ViewContext context, FavoriteServices services, Favorite favorite)
{
    if (!services.chooseRooms)
        co_return;
    auto choosing = services.chooseRooms(context);
    const std::optional<std::vector<qint64>> rooms = co_await std::move(choosing);
    // A dismissed sheet gives no value and an empty choice gives an empty list; both end here
    // without a toast.
    if (!rooms || rooms->empty() || !context.mounted())
        co_return;
    // Checked together before anything is sent: calling an empty std::function throws
    // std::bad_function_call, which would surface as a chat error.
    if (!services.sendText || !services.sendLinkCard || !services.sendVideo || !services.sendAttachment ||
        !services.files)
        co_return;
    try {
        co_await sendTo(services, std::move(favorite), *rooms);
    } catch (const AttachmentRejected &rejected) {
        toast(context, attachmentRejectedText(context.localizations(), rejected));
        co_return;
    } catch (...) {
        toast(context, chatErrorText(context.localizations(), std::current_exception()));
        co_return;
    }
    toast(context, localizedPick("已转发", "Forwarded"));
}

QCoro::Task<> openFavoriteLink(ViewContext context, Favorite favorite)
{
    const std::optional<QUrl> url = favorite.linkUri();
    if (!url)
        co_return;
    if (url->scheme() == QLatin1String("https")) {
        auto opening = openLink(context, *url);
        co_await std::move(opening);
        co_return;
    }
    const bool opened = co_await openExternalLink(*url);
    if (!opened)
        toast(context, localizedPick("没有可以打开此链接的应用", "No app can open this link"));
}

QCoro::Task<bool> deleteFavorite(ViewContext context, FavoriteServices services, Favorite favorite)
{
    ConfirmOptions options;
    options.danger = true;
    auto asking = showConfirm(context, localizedPick("删除", "Delete"), localizedPick("删除这条收藏？", "Delete this favorite?"),
                              options);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !context.mounted() || !services.deleteFavorites)
        co_return false;
    BusyAction action = [services, favorite]() -> QCoro::Task<> {
        std::vector<std::int64_t> ids{favorite.id};
        // The service goes first: if it fails, the exception skips the discard and the local copy
        // stays with the favourite.
        co_await services.deleteFavorites(std::move(ids));
        if (services.files)
            co_await services.files->discard(favorite);
    };
    const bool done = co_await runGuarded(context, std::move(action));
    if (done)
        toast(context, localizedPick("已删除", "Deleted"));
    co_return done;
}

} // namespace velmora
