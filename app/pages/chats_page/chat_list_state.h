#pragma once

// The chat list beside the open conversation: watches the room directory, the summaries,
// the notices, the contacts and the session, keeps the rows of ChatListModel in order, runs
// the unread jump and the row and "More" actions. The QML list lays it out and reports
// whether it is the list on screen.

#include "data/app_user.h"
#include "kestrio_ui/choice_value.h"
#include "pages/chats_page/chat_list_rules.h"
#include "state/room_directory.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace velmora {

class ChatListModel;
class ChatSync;
class ViewContext;
struct NoticeState;

// Pushes the recent pages on the root navigator, sliding down from above the window (280 ms
// in, 220 ms out); completes when the page has closed.
QCoro::Task<> showRecentPages(ViewContext context);

class ChatListState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/chats_page/chat_list_model.h")
    Q_PROPERTY(velmora::ChatListModel *model READ model CONSTANT)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(velmora::Failure failure READ failure NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool noticesRow READ noticesRow NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(double rowExtent READ extent WRITE setExtent NOTIFY changed)
    // -1 for none (QML numbers: room ids stay below 2^53).
    Q_PROPERTY(double selectedRoom READ selectedRoomNumber WRITE setSelectedRoomNumber NOTIFY selectionChanged)
    Q_PROPERTY(bool noticesOpen READ noticesOpen WRITE setNoticesOpen NOTIFY selectionChanged)
    // The list is on screen: its branch shows and its page is the current one.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QList<velmora::ChoiceValue> moreEntries READ moreEntries NOTIFY changed)
    // Where the list this one takes over from was scrolled to (0 for the first).
    Q_PROPERTY(double resumedOffset READ resumedOffset CONSTANT)

public:
    enum class Phase { Loading, Failed, Ready };
    Q_ENUM(Phase)

    explicit ChatListState(QObject *parent = nullptr);
    explicit ChatListState(ProviderContainer &container, QObject *parent = nullptr);
    ~ChatListState() override;

    ChatListModel *model() const { return m_model; }
    Phase phase() const;
    Failure failure() const { return m_failure; }
    bool empty() const { return m_rooms.empty(); }
    bool noticesRow() const { return m_notices.has_value(); }
    bool offline() const { return m_offline; }
    double extent() const { return m_extent; }
    void setExtent(double extent);
    std::optional<qint64> selectedRoom() const { return m_selected; }
    void setSelectedRoom(std::optional<qint64> room);
    double selectedRoomNumber() const { return m_selected ? double(*m_selected) : -1; }
    void setSelectedRoomNumber(double room) { setSelectedRoom(room < 0 ? std::nullopt : std::optional<qint64>(qint64(room))); }
    bool noticesOpen() const { return m_noticesOpen; }
    void setNoticesOpen(bool open);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    ChoiceList moreEntries() const;
    const QList<qint64> &rows() const { return m_rows; }
    const chat_list::UnreadJumpPlanner &planner() const { return m_planner; }
    double resumedOffset() const { return m_resumedOffset; }
    // The shown list's scroll offset, for the list that takes over from it.
    Q_INVOKABLE void rememberOffset(double offset);

    // Taps: a room's chat path, or "/chats/notices" for 0.
    Q_INVOKABLE void openRow(double id);
    // The menu of a row, in order.
    Q_INVOKABLE QList<velmora::ChoiceValue> menuEntries(double id) const;
    Q_INVOKABLE QList<velmora::ChoiceValue> swipeEntries(double id) const;
    // A long press: the action sheet of the row's menu.
    Q_INVOKABLE void openSheet(double id);
    Q_INVOKABLE void runAction(double id, int action);
    Q_INVOKABLE void runMore(int action);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openSearch();
    // Released past the pull of the list: the recent pages slide down over it.
    Q_INVOKABLE void openRecentPages();
    Q_INVOKABLE double extentFor(double titleSize, double previewSize) const
    {
        return chat_list::rowExtent(titleSize, previewSize);
    }

    QCoro::Task<> runRoomAction(qint64 roomId, chat_list::RoomAction action);
    QCoro::Task<> roomSheet(qint64 roomId);
    QCoro::Task<> noticeSheet();
    QCoro::Task<> deleteNotices();
    QCoro::Task<> markAllRead();
    QCoro::Task<> newGroup();
    QCoro::Task<> openFileAssistant();

signals:
    void changed();
    void selectionChanged();
    void shownChanged();
    // Scroll the list to this offset (clamped by the view) over 280 ms, ease-out cubic.
    void scrollRequested(double offset);

private:
    void init();
    void rebuild();
    void scheduleUnreadJump();
    void jumpToNextUnread();
    const Room *roomById(qint64 id) const;
    const ConversationSummary *summaryOf(qint64 id) const;
    void goTo(const QString &location);

    ChatListModel *m_model = nullptr;
    RoomDirectory m_directory;
    bool m_directoryLoaded = false;
    Failure m_failure;
    std::vector<const Room *> m_rooms; // into m_directory, in list order
    QList<qint64> m_rows;              // row ids, 0 for the notices row
    Summaries m_summaries;
    // The shared copies the model's rows hold, kept while they stay equal.
    QHash<qint64, std::shared_ptr<const Room>> m_roomRefs;
    QHash<qint64, std::shared_ptr<const ConversationSummary>> m_summaryRefs;
    QList<Contact> m_contacts;
    std::optional<NoticeSummary> m_notices;
    QList<std::int64_t> m_noticeIds;
    std::int64_t m_noticesUnread = 0;
    QMap<std::int64_t, std::int64_t> m_peerRead;
    std::optional<AppUser> m_me;
    bool m_offline = false;
    double m_extent = chat_list::rowExtent();
    std::optional<qint64> m_selected;
    bool m_noticesOpen = false;
    bool m_shown = false;
    bool m_jumpRequested = false;
    bool m_jumpScheduled = false;
    chat_list::UnreadJumpPlanner m_planner;
    double m_resumedOffset = 0;
};

} // namespace velmora
