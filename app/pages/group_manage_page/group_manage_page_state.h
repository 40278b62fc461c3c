#pragma once

// The management page of a group (mute everyone, invitation approval, the member lists of
// its three jobs, disband). It shows the stored group only: a switch moves once the service
// has taken the change and its next snapshot is stored.

#include "core/state/providers.h"
#include "data/chat_models.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// The group change inside the page's guard: true once the service took it and the directory
// and the group were read again; false after the error toast.
QCoro::Task<bool> runGuardedGroupChange(ScreenState &state, qint64 groupId, std::function<QCoro::Task<>()> action);

class GroupManagePageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double groupId READ groupIdNumber WRITE setGroupIdNumber NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool muteAll READ muteAll NOTIFY changed)
    Q_PROPERTY(bool canMuteAll READ canMuteAll NOTIFY changed)
    Q_PROPERTY(bool owner READ owner NOTIFY changed)
    Q_PROPERTY(bool inviteApproval READ inviteApproval NOTIFY changed)
    Q_PROPERTY(QString adminCountText READ adminCountText NOTIFY changed)
public:
    explicit GroupManagePageState(QObject *parent = nullptr);
    explicit GroupManagePageState(ProviderContainer &container, QObject *parent = nullptr);

    double groupIdNumber() const { return double(m_groupId); }
    void setGroupIdNumber(double id);
    void setGroupId(qint64 id);
    AsyncFace face() const;
    bool muteAll() const { return m_group && m_group->muteAll; }
    bool canMuteAll() const { return m_group && m_group->canManage(); }
    bool owner() const;
    bool inviteApproval() const { return m_group && m_group->inviteApproval; }
    QString adminCountText() const;
    const std::optional<GroupDetails> &group() const { return m_group; }

    Q_INVOKABLE void setMuteAll(bool on) { (void)changeMuteAll(on); }
    Q_INVOKABLE void setInviteApproval(bool on) { (void)changeInviteApproval(on); }
    // 0 transfer, 1 admin, 2 silence.
    Q_INVOKABLE void openMembers(int job);
    Q_INVOKABLE void disband() { (void)disbandTask(); }
    Q_INVOKABLE void retry();

    QCoro::Task<> changeMuteAll(bool on);
    QCoro::Task<> changeInviteApproval(bool on);
    QCoro::Task<> disbandTask();

signals:
    void changed();

private:
    void watchGroup();
    // Leaves the room that is gone: back to the first page, then the chat list.
    void closed();

    qint64 m_groupId = 0;
    std::optional<GroupDetails> m_group;
    std::exception_ptr m_error;
    ProviderSubscription m_groupWatch;
};

} // namespace velmora
