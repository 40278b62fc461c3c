/*
 * Plays voice entries one at a time and continues with those queued behind them. toggle() sets the
 * queue and calls play(), which gets the local file, marks the entry as played and starts it at
 * the stored rate; the player's completion event then takes the next entry. m_playing holds the
 * key of the current entry and also serves as a token: a play() resumed after a wait gives up if
 * the key has changed.
 */
#include "state/voice_player.h"

#include "data/attachments.h"
#include "data/local/chat_database.h"
#include "state/audio_player.h"

#include <stdexcept>

namespace velmora {

namespace {

const QString kRateKey = QStringLiteral("voice.rate");

// Parameters by value: the frame must not point into the caller's function object.
QCoro::Task<QString> fetchLocal(std::weak_ptr<AttachmentStore> files, ChatEntry entry)
{
    // The strong pointer keeps the store open until the file is there, even if its other owners
    // let go during the wait.
    const std::shared_ptr<AttachmentStore> store = files.lock();
    if (!store)
        throw std::runtime_error("the account's files are closed");
    co_return co_await store->ensureLocal(std::move(entry));
}

QCoro::Task<> ignoreFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

bool isAcceptedRate(double rate)
{
    // These three values are exact in binary, so comparing with == is reliable, also for a rate
    // parsed from text.
    return rate == 1.0 || rate == 1.5 || rate == 2.0;
}

} // namespace

// " 1.5 " gives 1.5, while missing or unreadable text gives 1.0. A number such as 3 passes through
// here and is turned down later by setRate().
double storedVoiceRate(const std::optional<QString> &text)
{
    if (!text)
        return 1.0;
    bool ok = false;
    const double rate = text->trimmed().toDouble(&ok);
    return ok ? rate : 1.0;
}

VoicePlayer::VoicePlayer(std::shared_ptr<AttachmentStore> attachments, std::shared_ptr<ChatDatabase> database,
                         std::unique_ptr<AudioPlayer> player, LocalFile localFile)
    : m_attachments(std::move(attachments)), m_database(std::move(database)),
      m_player(player ? std::move(player) : makeMediaPlayer()), m_localFile(std::move(localFile))
{
    if (!m_localFile) {
        std::weak_ptr<AttachmentStore> files = m_attachments;
        m_localFile = [files](ChatEntry entry) { return fetchLocal(files, std::move(entry)); };
    }
    // With B and C queued behind A, the end of A clears the key, takes B and leaves C for the next
    // completion.
    m_done = m_player->completions().listen([this](const bool &) {
        m_playing.setValue(std::nullopt);
        if (m_queue.isEmpty() || m_disposed)
            return;
        ChatEntry next = m_queue.takeFirst();
        // A failure of an entry that continues the run is not the user's tap: it is dropped.
        auto continuing = ignoreFailure(play(std::move(next)));
    });
}

VoicePlayer::~VoicePlayer() = default;

QCoro::Task<> VoicePlayer::toggle(ChatEntry entry, QList<ChatEntry> following)
{
    if (m_disposed)
        co_return;
    // A second tap on the entry being played stops it and ignores the new list.
    if (m_playing.value() == entry.entryKey) {
        stop();
        co_return;
    }
    m_queue = std::move(following);
    co_await play(std::move(entry));
}

QCoro::Task<> VoicePlayer::play(ChatEntry entry)
{
    if (m_disposed)
        co_return;
    // Held across the awaits: the account may sign out while the file downloads.
    const std::shared_ptr<VoicePlayer> keep = weak_from_this().lock();
    const QString key = entry.entryKey;
    // Stops only the player, not through stop(), which would also empty the queue that toggle()
    // has just set.
    m_player->stop();
    m_playing.setValue(key);
    try {
        const QString file = co_await m_localFile(entry);
        // If B was tapped while A was still downloading, the key is now B's and A ends here
        // without a sound.
        if (m_disposed || m_playing.value() != key)
            co_return;
        // Only files of this account are played, whatever path the store held.
        if (m_attachments && !m_attachments->holds(file))
            throw std::runtime_error("the voice file lies outside the account folder");
        // Only an explicit false is marked; an entry without a played state is left alone.
        if (entry.played && !*entry.played)
            co_await m_database->markPlayed(key);
        const double rate = storedVoiceRate(co_await m_database->readValue(kRateKey));
        // The database waits above give the user time to stop or switch, so the key is checked
        // again just before sound starts.
        if (m_disposed || m_playing.value() != key)
            co_return;
        co_await m_player->play(file);
        co_await setRate(rate);
    } catch (...) {
        if (m_playing.value() == key)
            m_playing.setValue(std::nullopt);
        m_queue.clear();
        throw;
    }
}

void VoicePlayer::stop()
{
    m_queue.clear();
    m_playing.setValue(std::nullopt);
    if (m_player)
        m_player->stop();
}

QCoro::Task<> VoicePlayer::setRate(double rate)
{
    if (m_disposed || !isAcceptedRate(rate))
        co_return;
    m_player->setRate(rate);
    m_rate.setValue(rate);
    // One decimal is enough for the accepted rates: 1.5 is stored as "1.5" and reads back the
    // same.
    co_await m_database->putValue(kRateKey, QString::number(rate, 'f', 1));
}

void VoicePlayer::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that a play() still waiting sees it on resuming and does not start the player
    // again. Repeated calls do nothing.
    m_disposed = true;
    m_done.cancel();
    m_queue.clear();
    m_playing.setValue(std::nullopt);
    m_player->stop();
}

} // namespace velmora
