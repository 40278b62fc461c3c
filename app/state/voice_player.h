#pragma once

// The voice-message player of the signed-in account, as far as the app's state reads it:
// which voice entry is playing. Playback itself comes with the desktop sounds.

#include "core/state/value_holder.h"

#include <QString>
#include <memory>
#include <optional>

namespace velmora {

class AttachmentStore;
class ChatDatabase;

class VoicePlayer {
public:
    VoicePlayer(std::shared_ptr<AttachmentStore> attachments, std::shared_ptr<ChatDatabase> database)
        : m_attachments(std::move(attachments)), m_database(std::move(database))
    {
    }
    VoicePlayer(const VoicePlayer &) = delete;
    VoicePlayer &operator=(const VoicePlayer &) = delete;

    // The key of the voice entry playing, or none.
    const ValueHolder<std::optional<QString>> &playing() const { return m_playing; }
    void dispose()
    {
        m_disposed = true;
        m_playing.setValue(std::nullopt);
    }
    bool isDisposed() const { return m_disposed; }

private:
    std::shared_ptr<AttachmentStore> m_attachments;
    std::shared_ptr<ChatDatabase> m_database;
    ValueHolder<std::optional<QString>> m_playing{std::nullopt};
    bool m_disposed = false;
};

} // namespace velmora
