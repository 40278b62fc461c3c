#pragma once

// The hub of one room's screen: the room and the people in it, the header and consult
// state, the message window with its jump highlight, the draft and the mention check, and
// the files dropped onto the page. The QML page lays it out and reports geometry and input.

#include "core/json/json.h"
#include "data/app_user.h"
#include "data/chat_models.h"
#include "kestrio_ui/choice_value.h"
#include "data/entry_keys.h"
#include "pages/conversation_page/composer/composer_model.h"
#include "pages/conversation_page/dropped_files.h"
#include "pages/conversation_page/message_window_model.h"
#include "platform/screen_capture.h"
#include "state/room_directory.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QHash>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ApplicationCommand;
class ChatDatabase;
class ChatSync;
class Clock;
class ClockTimer;
class ComposerState;
class ConsultController;
class MessageActions;
class MessageListModel;
class SelectionController;
class ConversationPageState;
enum class LinkStatus;

// The base is named with its namespace so that QML tooling finds it.
class ConversationPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/conversation_page/message_list_model.h")
    Q_MOC_INCLUDE("pages/conversation_page/composer/composer_state.h")
    // Phase, ListPhase and Bottom share value names; QML names them by their enum.
    Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
    // A number in QML (ids stay below 2^53), which 6.4 cannot assign to a 64-bit integer.
    Q_PROPERTY(double roomId READ roomIdNumber WRITE setRoomIdNumber NOTIFY roomIdChanged)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY changed)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool business READ business NOTIFY changed)
    Q_PROPERTY(bool canEndConsult READ canEndConsult NOTIFY changed)
    Q_PROPERTY(bool consultBusy READ consultBusy NOTIFY changed)
    Q_PROPERTY(Bottom bottom READ bottom NOTIFY changed)
    Q_PROPERTY(QString consultHint READ consultHint NOTIFY changed)
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)
    Q_PROPERTY(bool consultPending READ consultPending NOTIFY changed)
    Q_PROPERTY(bool canConsultAgain READ canConsultAgain NOTIFY changed)
    Q_PROPERTY(QString consultErrorText READ consultErrorText NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> menuEntries READ menuEntries NOTIFY changed)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(bool conferenceVisible READ conferenceVisible NOTIFY changed)
    Q_PROPERTY(bool conferenceVideo READ conferenceVideo NOTIFY changed)
    Q_PROPERTY(QString mutedText READ mutedText NOTIFY changed)
    Q_PROPERTY(bool dropEnabled READ dropEnabled NOTIFY changed)
    // Dropped files are being prepared.
    Q_PROPERTY(bool dropping READ dropping NOTIFY busyChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool canForwardSelection READ canForwardSelection NOTIFY changed)
    Q_PROPERTY(bool canRecallSelection READ canRecallSelection NOTIFY changed)
    Q_PROPERTY(bool canDeleteSelection READ canDeleteSelection NOTIFY changed)
    Q_PROPERTY(bool batchBusy READ batchBusy NOTIFY changed)
    Q_PROPERTY(int pinnedCount READ pinnedCount NOTIFY changed)
    Q_PROPERTY(bool voiceMode READ voiceMode WRITE setVoiceMode NOTIFY changed)
    Q_PROPERTY(bool windowMode READ windowMode NOTIFY windowChanged)
    Q_PROPERTY(QString listKey READ listKey NOTIFY windowChanged)
    Q_PROPERTY(int limit READ limit NOTIFY windowChanged)
    Q_PROPERTY(QString flashKey READ flashKey NOTIFY flashChanged)
    Q_PROPERTY(ListPhase listPhase READ listPhase NOTIFY listChanged)
    Q_PROPERTY(velmora::Failure listFailure READ listFailure NOTIFY listChanged)
    Q_PROPERTY(QString pendingAction READ pendingAction NOTIFY changed)
    Q_PROPERTY(int composerItemCount READ composerItemCount NOTIFY changed)
    Q_PROPERTY(velmora::MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(velmora::ComposerState *composer READ composer CONSTANT)

public:
    enum class Phase { Loading, NotReady, Ready };
    Q_ENUM(Phase)
    enum class Bottom { None, Composer, WaitBar, Selection };
    Q_ENUM(Bottom)
    enum class ListPhase { Loading, Failed, Empty, Ready };
    Q_ENUM(ListPhase)

    static constexpr std::chrono::milliseconds kDraftDebounce{500};
    static constexpr int kMaxComposerItems = 20;

    explicit ConversationPageState(QObject *parent = nullptr);
    ConversationPageState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~ConversationPageState() override;

    qint64 roomId() const { return m_roomId; }
    void setRoomId(qint64 roomId);
    double roomIdNumber() const { return static_cast<double>(m_roomId); }
    void setRoomIdNumber(double roomId) { setRoomId(static_cast<qint64>(roomId)); }
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);

    Phase phase() const;
    QString title() const;
    QString statusText() const;
    bool muted() const { return m_room && m_room->muted; }
    bool business() const;
    bool canEndConsult() const;
    bool consultBusy() const;
    Bottom bottom() const;
    QString consultHint() const;
    QString waitText() const;
    bool consultPending() const;
    bool canConsultAgain() const;
    QString consultErrorText() const;
    ChoiceList menuEntries() const;
    bool blocked() const { return m_room && m_room->blockedByMe; }
    bool conferenceVisible() const;
    bool conferenceVideo() const { return m_conferenceVideo; }
    QString mutedText() const;
    bool dropEnabled() const { return m_room && !m_selecting && !m_room->blockedByMe; }
    bool dropping() const { return isBusy(QStringLiteral("drop")); }
    bool selecting() const { return m_selecting; }
    int selectedCount() const;
    bool canForwardSelection() const;
    bool canRecallSelection() const;
    bool canDeleteSelection() const;
    bool batchBusy() const;
    // Pinned messages of a group room (the banner), from the stored interaction records.
    int pinnedCount() const;
    MessageActions &actions() const { return *m_actions; }
    SelectionController &selection() const { return *m_selection; }
    const QMap<std::int64_t, Json> &interactions() const { return m_interactions; }
    bool voiceMode() const;
    void setVoiceMode(bool on);
    bool windowMode() const { return m_window.has_value(); }
    QString listKey() const;
    int limit() const { return m_limit; }
    QString flashKey() const { return m_flashKey.value_or(QString()); }
    ListPhase listPhase() const;
    Failure listFailure() const;
    QString pendingAction() const;
    int composerItemCount() const;
    MessageListModel *messages() const { return m_messages; }
    ComposerState *composer() const { return m_composer; }
    const std::optional<MessageWindow> &window() const { return m_window; }
    // The composer's live items in text order.
    std::vector<ComposerItem> composerItems() const;
    void addComposerItems(std::vector<ComposerItem> items);
    ConsultController &consult() const { return *m_consult; }

    // After the first frame: reports the room on screen and takes a pending jump.
    Q_INVOKABLE void start();
    // Scroll geometry of the list (reversed offsets, see MessageWindowModel).
    Q_INVOKABLE void scrolled(double offset, double minExtent, double maxExtent);
    Q_INVOKABLE void scrollEnded(double offset, double minExtent, double maxExtent);
    Q_INVOKABLE void toLatest(int limit = MessageWindowModel::kLatestPage);
    // After the jump has brought the anchor into view: the offset to jump to, or NaN.
    Q_INVOKABLE double fillWindow(double offset, double minExtent, double maxExtent, double olderPartHeight,
                                  double viewportHeight);
    QCoro::Task<> jumpTo(QString key);
    Q_INVOKABLE void requestJump(const QString &key);
    Q_INVOKABLE void retryList();
    // Every composer change: the text and the cursor.
    Q_INVOKABLE void draftChanged(const QString &text, int cursor);
    Q_INVOKABLE void dropFiles(const QStringList &paths);
    Q_INVOKABLE void dropUrls(const QList<QUrl> &urls);
    Q_INVOKABLE void consultAction(const QString &action);
    Q_INVOKABLE void openAppMenu(int entry, int item = -1);
    // The sub-items of an application menu entry (none: the entry opens by itself).
    Q_INVOKABLE QList<velmora::ChoiceValue> appMenuItems(int entry) const;
    Q_INVOKABLE void startCall(bool video);
    // The header's room button: the application profile of a business room.
    Q_INVOKABLE void openDetails();
    Q_INVOKABLE void leaveSelection();
    // The message menu: its rows for the popup at the pointer, the action sheet (the retry
    // mark of a failed message), and running a chosen row.
    Q_INVOKABLE QList<velmora::ChoiceValue> messageMenu(const QString &entryKey) const;
    Q_INVOKABLE void openMessageSheet(const QString &entryKey);
    Q_INVOKABLE void runMessageAction(const QString &entryKey, int action);
    // The text-selection menu of a message.
    Q_INVOKABLE void forwardText(const QString &text);
    // Selection mode: a tap on a row, and the selection bar's buttons.
    Q_INVOKABLE void toggleSelection(const QString &entryKey);
    Q_INVOKABLE void recallSelected();
    Q_INVOKABLE void forwardSelected();
    Q_INVOKABLE void deleteSelected();
    // A tap on a reaction pill of a message.
    Q_INVOKABLE void openReactions(const QString &entryKey);
    Q_INVOKABLE void openPinnedMessages();
    // Taps on the message rows, by entry key: the retry mark of a failed own message, a voice
    // bubble, a card, a long press on an avatar in a group, a quoted part of a text.
    Q_INVOKABLE void retry(const QString &entryKey);
    Q_INVOKABLE void playVoice(const QString &entryKey);
    Q_INVOKABLE void openCard(const QString &entryKey);
    // The composer's red-packet item: the send page; a packet sent shows the newest message.
    void sendRedPacket();
    // Another's avatar: their person page (with the group's details in a group).
    Q_INVOKABLE void openSender(const QString &entryKey, const QString &avatarUrl);
    Q_INVOKABLE void mentionSender(const QString &entryKey);
    Q_INVOKABLE void quoteText(const QString &entryKey, const QString &text);
    // Recording starts: a playing voice message stops.
    Q_INVOKABLE void stopVoice();
    QCoro::Task<> retryTask(QString entryKey);
    QCoro::Task<> runMessageActionTask(QString entryKey, int action);
    QCoro::Task<> playVoiceTask(QString entryKey);

    // The store's draft is in the composer; before that nothing is saved.
    bool draftLoaded() const { return m_draftLoaded; }
    QCoro::Task<> dropFilesTask(QStringList paths);
    QCoro::Task<> startCallTask(bool video);
    QCoro::Task<> checkMention(QString previous, QString text, int cursor);

signals:
    void roomIdChanged();
    void changed();
    void windowChanged();
    void flashChanged();
    void listChanged();
    // The stored draft, to put into the composer with the cursor at its end.
    void draftRestored(const QString &text);
    // Text for the composer to insert at its cursor (a chosen mention).
    void insertAtCursor(const QString &text);
    // The live list should move to its newest end.
    void scrollToNewest();
    // The list should bring the anchor of `key` into view (for up to 3 seconds).
    void scrollToAnchor(const QString &key);

private:
    friend class ConversationSources;
    friend class MessageActions;
    friend class SelectionController;
    void startSelection(const ChatEntry &entry);
    void selectionChanged();
    void watchInteractions();
    void init();
    void connectSources();
    void setDirectory(bool loading, std::optional<Room> room);
    void setGroup(std::optional<GroupDetails> group);
    void setSummaryDraft(const QString &draft);
    void setJumpRequest(const std::optional<std::pair<QString, qint64>> &request);
    void refreshPeople();
    void watchList();
    void showLatest(const AsyncValue<QList<ChatEntry>> &value);
    void showWindow();
    void saveDraft();
    void setFlash(const QString &key);
    void emitChanged() { emit changed(); }
    // Reached through providers (conversation_page_state_providers.cpp).
    QCoro::Task<Json> runConsult(ApplicationCommand command);
    QCoro::Task<GroupDetails> groupDetails(qint64 roomId);
    void clearJumpRequest();
    void invalidateList();
    void watchMenu(const QString &publicId);
    void watchGroup();
    void openApplicationMenuItem(const Json &entry);
    bool zh() const;
    std::optional<ChatEntry> entryOfKey(const QString &key) const;

    Clock &m_clock;
    qint64 m_roomId = 0;
    bool m_embedded = false;
    bool m_started = false;

    // What the watched providers say.
    bool m_directoryLoading = true;
    void showNewest();
    QCoro::Task<> sendRedPacketTask();
    QCoro::Task<> openRedPacketTask(qint64 packetId);
    // One red packet fetched or shown at a time: a tap meanwhile does nothing.
    bool m_openingPacket = false;
    std::optional<Room> m_room;
    QHash<qint64, Person> m_people;
    QHash<qint64, Contact> m_friends;
    std::optional<GroupDetails> m_group;
    std::optional<AppUser> m_me;
    LinkStatus m_link;
    qint64 m_peerRead = 0;
    bool m_conferenceRunning = false;
    bool m_conferenceVideo = false;
    bool m_ownCallIdle = true;
    std::optional<qint64> m_ownCallRoom;
    ChoiceList m_menu;
    std::vector<Json> m_menuJson;
    QString m_menuPublicId;
    ProviderSubscription m_menuWatch;
    ProviderSubscription m_groupWatch;
    std::optional<std::pair<QString, qint64>> m_jumpRequest;

    std::shared_ptr<ChatDatabase> m_database;
    std::weak_ptr<ChatSync> m_sync;
    ConsultController *m_consult = nullptr;
    MessageListModel *m_messages = nullptr;

    // The list: latest mode with a limit, or a window; its query subscriptions.
    int m_limit = MessageWindowModel::kLatestPage;
    std::optional<MessageWindow> m_window;
    std::vector<ProviderSubscription> m_listWatch;
    std::optional<QList<ChatEntry>> m_latest;
    std::optional<QList<ChatEntry>> m_older;
    std::optional<QList<ChatEntry>> m_newer;
    QString m_windowListsKey;
    std::exception_ptr m_listError;
    std::exception_ptr m_olderError;
    std::exception_ptr m_newerError;

    std::optional<QString> m_flashKey;
    std::unique_ptr<ClockTimer> m_flashTimer;

    bool m_selecting = false;
    std::unique_ptr<MessageActions> m_actions;
    std::unique_ptr<SelectionController> m_selection;
    QMap<std::int64_t, Json> m_interactions;
    ComposerState *m_composer = nullptr;

    QString m_text;
    QString m_lastText;
    bool m_draftLoaded = false;
    std::unique_ptr<ClockTimer> m_draftTimer;
};

} // namespace velmora
