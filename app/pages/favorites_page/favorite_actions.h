#pragma once

// What both favourites pages do with a favourite: forward it to chats, open its link, delete
// it (with its local copy), over services that tests put their own in.

#include "core/state/providers.h"
#include "data/mine.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class AudioPlayer;
class ViewContext;
class LinkCard;

struct FavoriteServices {
    std::function<QCoro::Task<FavoritePage>(std::int64_t before, QString kind, QString q)> favorites;
    std::function<QCoro::Task<std::int64_t>(std::vector<std::int64_t> ids)> deleteFavorites;
    // None of the sends without a sync engine (signed out): forwarding then does nothing.
    std::function<QCoro::Task<>(std::int64_t room, QString text)> sendText;
    std::function<QCoro::Task<LinkCard>(QString url, QString title)> fetchLinkCard;
    std::function<QCoro::Task<>(std::int64_t room, LinkCard card)> sendLinkCard;
    std::function<QCoro::Task<>(std::int64_t room, QString path, int seconds, std::optional<int> width,
                                std::optional<int> height)>
        sendVideo;
    std::function<QCoro::Task<>(std::int64_t room, QByteArray bytes, QString kind, QString name)> sendAttachment;
    // The chosen chats of the forward sheet, none when dismissed.
    std::function<QCoro::Task<std::optional<std::vector<qint64>>>(ViewContext context)> chooseRooms;
    std::shared_ptr<FavoriteFiles> files;
};
extern const Provider<FavoriteServices> favoriteServicesProvider;

// The player of a voice favourite's detail page: the machine's, unless a test puts its own in.
using FavoritePlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
extern const Provider<FavoritePlayerFactory> favoritePlayerFactoryProvider;

// Sends the favourite to each chosen chat in turn; the first failure stops the rest and is
// shown (the rejected-attachment text, else chatErrorText); all done: "已转发".
QCoro::Task<> forwardFavorite(ViewContext context, FavoriteServices services, Favorite favorite);
// An https link through openLink; any other scheme through the desktop, with "没有可以打开此链接的应用"
// when nothing takes it.
QCoro::Task<> openFavoriteLink(ViewContext context, Favorite favorite);
// Asks first; true once the service deleted it (its local copy goes too).
QCoro::Task<bool> deleteFavorite(ViewContext context, FavoriteServices services, Favorite favorite);

} // namespace velmora
