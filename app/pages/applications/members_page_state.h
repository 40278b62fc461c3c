#pragma once

// An application's team: its members and pending invitations, inviting by account, changing a
// member's role or removing them, revoking an invitation. Every change is a command with the
// application's "version" from the last load, and every success reloads the page. The owner
// also gets the change-of-owner panel.

#include "core/json/json.h"
#include "pages/applications/application_state.h"
#include "pages/applications/team_rows_model.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class MembersState : public velmora::ApplicationState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY changed)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY changed)
    // "editor" or "admin".
    Q_PROPERTY(QString inviteRole READ inviteRole WRITE setInviteRole NOTIFY changed)
    Q_PROPERTY(QString roleDescription READ roleDescription NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasApplication READ hasApplication NOTIFY changed)
    // The signed-in user holds the application: the ownership card.
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY changed)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY changed)
    Q_PROPERTY(bool hasInvitations READ hasInvitations NOTIFY changed)
    Q_PROPERTY(velmora::TeamRowsModel *members READ members CONSTANT)
    Q_PROPERTY(velmora::TeamRowsModel *invitations READ invitations CONSTANT)
public:
    explicit MembersState(QObject *parent = nullptr);
    explicit MembersState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    QString applicationId() const { return m_id; }
    void setApplicationId(const QString &id);
    QString account() const { return m_account; }
    void setAccount(const QString &text);
    QString inviteRole() const { return m_inviteRole; }
    void setInviteRole(const QString &role);
    QString roleDescription() const;
    bool loading() const { return m_loading; }
    bool hasApplication() const { return m_application.has_value(); }
    bool isOwner() const;
    bool allowed() const { return !running(); }
    bool canRefresh() const { return !m_loading && !running(); }
    int memberCount() const { return int(m_memberList.size()); }
    bool hasInvitations() const { return !m_invitationList.empty(); }
    TeamRowsModel *members() const { return m_members; }
    TeamRowsModel *invitations() const { return m_invitations; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void invite();
    // value: "editor", "admin" or "remove".
    Q_INVOKABLE void changeMember(double userId, const QString &value);
    Q_INVOKABLE void revokeInvitation(double userId);

    QCoro::Task<> doLoad();
    QCoro::Task<> doInvite();
    QCoro::Task<> doChangeMember(Json member, QString value);
    QCoro::Task<> doRevoke(Json invitation);

Q_SIGNALS:
    void changed();

private:
    Json version() const;
    Completion reload();
    void showLists();

    QString m_id;
    QString m_account;
    QString m_inviteRole = QStringLiteral("editor");
    std::optional<Json> m_application;
    std::vector<Json> m_memberList;
    std::vector<Json> m_invitationList;
    bool m_loading = true;
    bool m_started = false;
    TeamRowsModel *m_members;
    TeamRowsModel *m_invitations;
};

} // namespace velmora
