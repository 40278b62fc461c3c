#pragma once

// What the composer reaches outside itself: the send side of the sync engine, the per-user
// store of pending items, and the sent sound. Each is a provider so tests put their own in.

#include "core/state/providers.h"
#include "data/chat_models.h"
#include "pages/conversation_page/composer/composer_model.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

struct ComposedPart;

// The sending operations the composer hands its messages to.
class ComposerSink {
public:
    virtual ~ComposerSink() = default;
    virtual QCoro::Task<> sendParts(qint64 roomId, std::vector<ComposedPart> parts, std::optional<Quote> quote,
                                    std::function<void()> onQueued) = 0;
    // `onQueued` runs once the message is stored.
    virtual QCoro::Task<> sendText(qint64 roomId, QString text, QList<std::int64_t> mentions,
                                   std::optional<Quote> quote, std::function<void()> onQueued) = 0;
    virtual QCoro::Task<> sendVoice(qint64 roomId, QString path, int seconds) = 0;
    virtual QCoro::Task<> sendAttachment(qint64 roomId, QByteArray bytes, QString kind, QString name) = 0;
};

// The signed-in account's engine as a sink; none without an engine.
extern const Provider<std::shared_ptr<ComposerSink>> composerSinkProvider;

class DraftItemsStore;

// Each room's live items while the user moves between conversations; in memory only, and
// a new store for every change of the signed-in user. Their kinds and names go on to the
// draft items the chat list reads.
class ComposerItemsStore {
public:
    explicit ComposerItemsStore(std::shared_ptr<DraftItemsStore> drafts = nullptr) : m_drafts(std::move(drafts)) {}
    const ComposerItemList *room(qint64 roomId) const;
    // An empty list removes the room.
    void setRoom(qint64 roomId, ComposerItemList items);

private:
    QHash<qint64, ComposerItemList> m_rooms;
    std::shared_ptr<DraftItemsStore> m_drafts;
};
extern const Provider<std::shared_ptr<ComposerItemsStore>> composerItemsProvider;

// Plays the outgoing-message sound; whether it should play is the composer's decision.
extern const Provider<std::function<void()>> sentSoundProvider;

} // namespace velmora
