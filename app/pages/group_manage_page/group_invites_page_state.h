#pragma once

// The requests to join a group that wait for the owner or an admin. The list is loaded when
// the page opens, and again after each decision and on retry; it does not follow the stored
// group.

#include "core/state/providers.h"
#include "data/group_codes.h"
#include "ui/async_view.h"
#include "ui/keyed_rows_model.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

struct GroupInviteRow {
    GroupInvite invite;
    QString inviterLine;
    qint64 key() const { return invite.id; }
    bool operator==(const GroupInviteRow &) const = default;
};

class GroupInvitesModel : public KeyedRowsModel<GroupInviteRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the join requests page")
public:
    enum Roles { InviteIdRole = Qt::UserRole + 1, InviteeIdRole, InviteeNameRole, InviteeAvatarRole, InviterLineRole };
    Q_ENUM(Roles)
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<GroupInviteRow> rows) { applyRows(std::move(rows)); }
};

class GroupInvitesPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double groupId READ groupIdNumber WRITE setGroupIdNumber NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(velmora::GroupInvitesModel *model READ model CONSTANT)
public:
    explicit GroupInvitesPageState(QObject *parent = nullptr);
    explicit GroupInvitesPageState(ProviderContainer &container, QObject *parent = nullptr);

    double groupIdNumber() const { return double(m_groupId); }
    void setGroupIdNumber(double id);
    AsyncFace face() const;
    GroupInvitesModel *model() const { return m_model; }

    // The first load; QML calls it once the group is set.
    Q_INVOKABLE void start();
    Q_INVOKABLE void retry() { (void)load(); }
    Q_INVOKABLE void decide(double inviteId, bool approve) { (void)decideTask(qint64(inviteId), approve); }

    QCoro::Task<> load();
    QCoro::Task<> decideTask(qint64 inviteId, bool approve);

signals:
    void changed();

private:
    qint64 m_groupId = 0;
    bool m_started = false;
    bool m_loaded = false;
    std::exception_ptr m_error;
    int m_generation = 0;
    GroupInvitesModel *m_model = nullptr;
};

} // namespace velmora
