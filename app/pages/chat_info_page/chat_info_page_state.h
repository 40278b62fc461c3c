#pragma once

// The settings page of one room: its head (the group's members and rows, the own room's
// notice or the chat partner), the user's settings for the room, the history tools and the
// way out of the group or the friendship. It keeps no room data: every row is redrawn from the
// directory, the contacts and the group's details as they change.

#include "data/app_user.h"
#include "pages/chat_info_page/chat_info_rules.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChatInfoPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdValue WRITE setRoomIdValue NOTIFY changed)
    // Empty: the room is not in the directory ("会话尚未就绪"); Error: the group's details failed.
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY changed)
    Q_PROPERTY(QList<velmora::MemberTileValue> tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY changed)
    Q_PROPERTY(QList<velmora::InfoSectionValue> sections READ sections NOTIFY changed)

public:
    explicit ChatInfoPageState(QObject *parent = nullptr);
    explicit ChatInfoPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~ChatInfoPageState() override;

    qint64 roomId() const { return m_roomId; }
    void setRoomId(qint64 roomId);
    double roomIdValue() const { return double(m_roomId); }
    void setRoomIdValue(double roomId) { setRoomId(qint64(roomId)); }

    AsyncFace face() const;
    QString title() const;
    bool hasGroup() const { return m_group.has_value(); }
    QList<MemberTileValue> tiles() const { return m_section.tiles; }
    QString toggleText() const { return m_section.toggleText; }
    QList<InfoSectionValue> sections() const { return m_sections; }

    Q_INVOKABLE void tapRow(const QString &key);
    Q_INVOKABLE void setSwitch(const QString &key, bool on);
    Q_INVOKABLE void tapTile(int index);
    Q_INVOKABLE void toggleAllMembers();
    Q_INVOKABLE void retry();

    // The flows behind the taps, awaitable for tests.
    QCoro::Task<> openRow(QString key);
    QCoro::Task<> openTile(int index);
    QCoro::Task<> changeSwitch(QString key, bool on);
    // Pops every pushed page and shows the chat list: the room is gone for this user.
    void closed();
    // The guard of every group change: true on success; a failure is an error toast.
    QCoro::Task<bool> change(std::function<QCoro::Task<>()> action);

Q_SIGNALS:
    void changed();

private:
    void start();
    void present();
    void watchGroup();
    QCoro::Task<> editRemark();
    QCoro::Task<> editNickname();
    QCoro::Task<> editGroupName();
    QCoro::Task<> editAnnouncement();
    QCoro::Task<> clearHistory();
    QCoro::Task<> leave();
    QCoro::Task<> invite();
    QCoro::Task<> removeSeveral();
    // The member's or the chat partner's person page.
    QCoro::Task<> openMember(GroupMember member);
    QCoro::Task<> openParticipant();
    QCoro::Task<> runMemberAction(chat_info::MemberAction action, GroupMember member);
    // Started by the person page after it closed: only while this page is still shown.
    static QCoro::Task<> runMemberActionOf(QPointer<ChatInfoPageState> page, chat_info::MemberAction action,
                                           GroupMember member);
    void openPage(const QString &name, QVariantMap properties);

    qint64 m_roomId = 0;
    bool m_showAll = false;
    bool m_directoryLoaded = false;
    bool m_groupRefreshed = false;
    std::optional<Room> m_room;
    QList<Contact> m_friends;
    std::optional<AppUser> m_me;
    std::optional<GroupDetails> m_group;
    std::exception_ptr m_groupError;
    ProviderSubscription m_groupWatch;
    chat_info::GroupSection m_section;
    QList<InfoSectionValue> m_sections;
};

} // namespace velmora
