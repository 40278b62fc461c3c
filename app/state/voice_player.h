#pragma once

// The voice-message player of the signed-in account: one voice entry at a time, then the
// following unplayed ones, at the rate the account chose (1, 1.5 or 2, kept as "voice.rate").

#include "core/state/value_holder.h"
#include "data/chat_models.h"
#include "state/audio_player.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class AttachmentStore;
class ChatDatabase;

class VoicePlayer : public std::enable_shared_from_this<VoicePlayer> {
public:
    // The local file of an entry's attachment (tests hold the download back).
    using LocalFile = std::function<QCoro::Task<QString>(ChatEntry)>;

    // Without a player the machine's media player is used; without `localFile` the
    // attachment store fetches the file.
    VoicePlayer(std::shared_ptr<AttachmentStore> attachments, std::shared_ptr<ChatDatabase> database,
                std::unique_ptr<AudioPlayer> player = {}, LocalFile localFile = {});
    ~VoicePlayer();
    VoicePlayer(const VoicePlayer &) = delete;
    VoicePlayer &operator=(const VoicePlayer &) = delete;

    // The key of the voice entry loading or playing, or none.
    const ValueHolder<std::optional<QString>> &playing() const { return m_playing; }
    // The current playback rate.
    const ValueHolder<double> &rate() const { return m_rate; }

    // A tap on a voice bubble: stops the entry when it is the one playing, else plays it and
    // then `following` (newer unplayed voice entries, oldest first). Fails when it cannot play.
    QCoro::Task<> toggle(ChatEntry entry, QList<ChatEntry> following);
    QCoro::Task<> play(ChatEntry entry);
    void stop();
    // Only 1.0, 1.5 and 2.0; applies at once and to every later playback.
    QCoro::Task<> setRate(double rate);

    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    std::shared_ptr<AttachmentStore> m_attachments;
    std::shared_ptr<ChatDatabase> m_database;
    std::unique_ptr<AudioPlayer> m_player;
    LocalFile m_localFile;
    Subscription m_done;
    QList<ChatEntry> m_queue;
    ValueHolder<std::optional<QString>> m_playing{std::nullopt};
    ValueHolder<double> m_rate{1.0};
    bool m_disposed = false;
};

// The stored rate text: a number, else 1.
double storedVoiceRate(const std::optional<QString> &text);

} // namespace velmora
