#pragma once

// A team invitation opened from its notice: who invites, in which role, its state and expiry,
// and accept or decline while it waits and the service allows an answer. An answer whose
// outcome is unsettled is kept and sent again with its "request_key".

#include "core/json/json.h"
#include "pages/applications/application_state.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmora {

class ServiceInvitationPageState : public velmora::ApplicationState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString invitationId READ invitationId WRITE setInvitationId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasInvitation READ hasInvitation NOTIFY changed)
    // "邀请不存在或已经失效。": nothing held, not loading, no failure.
    Q_PROPERTY(bool missing READ missing NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString publicId READ publicId NOTIFY changed)
    Q_PROPERTY(QString roleLabel READ roleLabel NOTIFY changed)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY changed)
    Q_PROPERTY(QString sentence READ sentence NOTIFY changed)
    // "邀请有效至 2026-12-24 10:00", empty without an expiry.
    Q_PROPERTY(QString validUntil READ validUntil NOTIFY changed)
    // 0 no action, 1 accept and decline, 2 open the workbench, 3 "cannot be handled now".
    Q_PROPERTY(int actions READ actions NOTIFY changed)
public:
    explicit ServiceInvitationPageState(QObject *parent = nullptr);
    explicit ServiceInvitationPageState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    QString invitationId() const { return m_id; }
    void setInvitationId(const QString &id);
    bool loading() const { return m_loading; }
    bool hasInvitation() const { return m_invitation.has_value(); }
    bool missing() const { return !m_invitation && !m_loading && errorText().isEmpty(); }
    QString name() const;
    QString avatar() const;
    QString publicId() const;
    QString roleLabel() const;
    QString stateLabel() const;
    QString sentence() const;
    QString validUntil() const;
    int actions() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void respond(bool accept);
    Q_INVOKABLE void openWorkbench();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> doLoad();
    QString field(const char *key) const;

    bool m_started = false;
    QString m_id;
    std::optional<Json> m_invitation;
    bool m_loading = true;
};

} // namespace velmora
