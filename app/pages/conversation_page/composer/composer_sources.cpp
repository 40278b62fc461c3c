/*
 * Connects the composer to the sync engine, the per-room item store and the sent sound through
 * providers. The sink and the sound callback hold only weak references and lock them for a call,
 * so neither keeps its target alive between calls. The item store keeps each room's attachments
 * and passes their kinds and names on to the draft items.
 */
#include "pages/conversation_page/composer/composer_sources.h"

#include "desktop/sounds.h"
#include "realtime/chat_sync.h"
#include "realtime/composed_part.h"
#include "state/chat_providers.h"
#include "state/draft_items.h"
#include "state/session.h"

namespace velmora {

namespace {
class EngineSink final : public ComposerSink {
public:
    explicit EngineSink(std::weak_ptr<ChatSync> sync) : m_sync(std::move(sync)) {}

    QCoro::Task<> sendParts(qint64 roomId, std::vector<ComposedPart> parts, std::optional<Quote> quote,
                            std::function<void()> onQueued) override
    {
        // The locked pointer stays in the coroutine's frame across the co_await, so the engine
        // cannot be destroyed in the middle of a send. When it is already gone, the task ends
        // without running onQueued.
        if (const auto sync = m_sync.lock())
            co_await sync->sendParts(roomId, std::move(parts), std::move(quote), std::move(onQueued));
    }
    QCoro::Task<> sendText(qint64 roomId, QString text, QList<std::int64_t> mentions, std::optional<Quote> quote,
                           std::function<void()> onQueued) override
    {
        if (const auto sync = m_sync.lock())
            co_await sync->sendText(roomId, std::move(text), std::move(mentions), std::move(quote), std::move(onQueued));
    }
    QCoro::Task<> sendVoice(qint64 roomId, QString path, int seconds) override
    {
        if (const auto sync = m_sync.lock())
            co_await sync->sendVoice(roomId, std::move(path), seconds);
    }
    QCoro::Task<> sendAttachment(qint64 roomId, QByteArray bytes, QString kind, QString name) override
    {
        if (const auto sync = m_sync.lock())
            co_await sync->sendAttachment(roomId, std::move(bytes), std::move(kind), std::move(name));
    }

private:
    std::weak_ptr<ChatSync> m_sync;
};
} // namespace

const Provider<std::shared_ptr<ComposerSink>> composerSinkProvider{
    "composerSinkProvider", [](Ref &ref) -> std::shared_ptr<ComposerSink> {
        const std::shared_ptr<ChatSync> sync = ref.watch(chatSyncProvider);
        // No engine gives a null sink, which callers have to test before sending.
        if (!sync)
            return nullptr;
        return std::make_shared<EngineSink>(sync);
    }};

const ComposerItemList *ComposerItemsStore::room(qint64 roomId) const
{
    // The pointer leads into the hash, so it must not be kept across a setRoom() call.
    const auto it = m_rooms.constFind(roomId);
    return it == m_rooms.constEnd() ? nullptr : &*it;
}

void ComposerItemsStore::setRoom(qint64 roomId, ComposerItemList items)
{
    // Runs before the list is moved into the hash below, since it reads the items. An empty list
    // is passed on as well, so the room's draft items are emptied together with the room.
    if (m_drafts) {
        DraftItems named;
        for (const auto &[marker, item] : items)
            named.insert(QChar(marker), DraftItem{item.kind, item.name});
        m_drafts->setRoom(roomId, std::move(named));
    }
    if (items.empty())
        m_rooms.remove(roomId);
    else
        m_rooms.insert(roomId, std::move(items));
}

const Provider<std::shared_ptr<ComposerItemsStore>> composerItemsProvider{
    "composerItemsProvider", [](Ref &ref) {
        // Follows the signed-in user through the draft items: another user starts empty.
        return std::make_shared<ComposerItemsStore>(ref.watch(draftItemsProvider));
    }};

const Provider<std::function<void()>> sentSoundProvider{
    "sentSoundProvider", [](Ref &ref) {
        std::weak_ptr<Sounds> weak = ref.watch(soundsProvider);
        // The callback may be kept longer than the sounds object; once that is gone, calling it
        // does nothing.
        return std::function<void()>([weak] {
            if (const std::shared_ptr<Sounds> sounds = weak.lock()) {
                // Sounds logs and swallows its own failures.
                auto task = sounds->playSent();
                // A QCoro task starts at once and runs on when its handle is dropped, so the sound
                // plays without anyone waiting for it.
                Q_UNUSED(task);
            }
        });
    }};

} // namespace velmora
