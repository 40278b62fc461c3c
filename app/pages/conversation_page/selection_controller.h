#pragma once

// Selection mode of a conversation: up to 100 ticked messages in tick order, and the batch
// actions over them (recall, delete from this device, forward one by one or combined into
// one chat record). One batch at a time, under the page's busy key "batch".

#include "data/chat_models.h"

#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ConversationPageState;

// Can go on its own to another room (the forward sheet's "each").
bool forwardEachAllowed(const ChatEntry &entry);
// Can go into a combined chat record.
bool mergeAllowed(const ChatEntry &entry);
// The viewer (none while signed out) may recall it in the room.
bool recallAllowed(const ChatEntry &entry, std::optional<qint64> viewerId, const std::optional<Room> &room,
                   const std::optional<GroupDetails> &group);

class SelectionController {
public:
    static constexpr int kMaxSelected = 100;
    static constexpr int kMaxMerged = 20;

    explicit SelectionController(ConversationPageState &page) : m_page(page) {}

    const std::vector<ChatEntry> &selected() const { return m_selected; }
    QSet<QString> selectedKeys() const;
    bool contains(const QString &entryKey) const;
    bool batchRunning() const;

    // Ticks or unticks; ignored during a batch and for undelivered entries; a 101st is refused.
    void toggle(const ChatEntry &entry);
    // Selection mode with this one entry ticked.
    void start(const ChatEntry &entry);
    // Leaves selection mode.
    void clear();

    bool recallable(const ChatEntry &entry) const;
    bool canForward() const;
    bool canRecall() const;
    bool canDelete() const { return !m_selected.empty(); }

    QCoro::Task<> recallSelected();
    QCoro::Task<> forwardSelected();
    // Delete from this device (true) or forward one by one (false).
    QCoro::Task<> eachSelected(bool remove);
    QCoro::Task<> forwardMerged();

private:
    void remove(const QString &entryKey);
    void changed();
    ConversationPageState &m_page;
    std::vector<ChatEntry> m_selected;
};

} // namespace velmora
