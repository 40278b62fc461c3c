#pragma once

// The member list of a group for one job: choose the new owner, make or remove admins, or
// mute members. Rows follow the stored group; a refused tap only toasts why.

#include "core/state/providers.h"
#include "data/chat_models.h"
#include "ui/async_view.h"
#include "ui/keyed_rows_model.h"
#include "ui/page_state.h"

#include <QHash>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

struct GroupMemberRow {
    qint64 userId = 0;
    QString name;
    QString avatar;
    QString roleLabel;
    bool on = false; // the switch: silenced, or an admin
    qint64 key() const { return userId; }
    bool operator==(const GroupMemberRow &) const = default;
};

class GroupMembersModel : public KeyedRowsModel<GroupMemberRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the member list")
public:
    enum Roles { UserIdRole = Qt::UserRole + 1, NameRole, AvatarRole, RoleLabelRole, OnRole };
    Q_ENUM(Roles)
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<GroupMemberRow> rows) { applyRows(std::move(rows)); }
};

class GroupMembersPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double groupId READ groupIdNumber WRITE setGroupIdNumber NOTIFY changed)
    // 0 transfer, 1 admin, 2 silence.
    Q_PROPERTY(int job READ job WRITE setJob NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(velmora::GroupMembersModel *model READ model CONSTANT)
public:
    explicit GroupMembersPageState(QObject *parent = nullptr);
    explicit GroupMembersPageState(ProviderContainer &container, QObject *parent = nullptr);

    double groupIdNumber() const { return double(m_groupId); }
    void setGroupIdNumber(double id) { setGroupId(qint64(id)); }
    void setGroupId(qint64 id);
    int job() const { return m_job; }
    void setJob(int job);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    AsyncFace face() const;
    QString title() const;
    QString note() const;
    QString emptyText() const;
    GroupMembersModel *model() const { return m_model; }

    Q_INVOKABLE void tap(double userId) { (void)tapTask(qint64(userId)); }
    Q_INVOKABLE void retry();

    QCoro::Task<> tapTask(qint64 userId);

signals:
    void changed();
    // The transfer went through: back to the management page.
    void closeRequested();

private:
    void start();
    void watchGroup();
    void present();

    qint64 m_groupId = 0;
    int m_job = 2;
    QString m_query;
    std::optional<GroupDetails> m_group;
    std::exception_ptr m_error;
    qint64 m_me = 0;
    QHash<qint64, Contact> m_friends;
    bool m_anyCandidates = false;
    ProviderSubscription m_groupWatch;
    GroupMembersModel *m_model = nullptr;
};

} // namespace velmora
