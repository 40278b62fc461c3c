#pragma once

// An application's developer settings: its API credentials with the one-time AppSecret, the
// server callback (IP allow-list, HTTPS address, moderation switch, one-time signing secret,
// recent deliveries) and its registered service apps. Uncertified applications get none of it.
// The one-time secrets live only here, masked until asked for, and leave on hide, on an answer
// that replaces them, on another signed-in user and with the page.

#include "core/json/json.h"
#include "pages/applications/application_state.h"
#include "pages/applications/team_rows_model.h"
#include "pages/applications/team_rules.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// The register or edit dialog of a service app: its form, and whether it may be saved.
class ServiceAppDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the developer settings")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString redirects READ redirects WRITE setRedirects NOTIFY changed)
    Q_PROPERTY(bool unionEnabled READ unionEnabled WRITE setUnionEnabled NOTIFY changed)
    Q_PROPERTY(bool membershipEnabled READ membershipEnabled WRITE setMembershipEnabled NOTIFY changed)
    Q_PROPERTY(QString androidPackage READ androidPackage WRITE setAndroidPackage NOTIFY changed)
    Q_PROPERTY(QString prints READ prints WRITE setPrints NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
public:
    ServiceAppDialogState(std::optional<Json> app, QObject *parent);

    QString title() const;
    QString name() const { return m_form.name; }
    void setName(const QString &text);
    QString redirects() const { return m_form.redirects; }
    void setRedirects(const QString &text);
    bool unionEnabled() const { return m_form.unionEnabled; }
    void setUnionEnabled(bool on);
    bool membershipEnabled() const { return m_form.membershipEnabled; }
    void setMembershipEnabled(bool on);
    QString androidPackage() const { return m_form.androidPackage; }
    void setAndroidPackage(const QString &text);
    QString prints() const { return m_form.prints; }
    void setPrints(const QString &text);
    bool valid() const { return applications::serviceAppFormValid(m_form); }
    const std::optional<Json> &app() const { return m_app; }
    Json result() const { return applications::serviceAppResult(m_form); }

    // "保存" (only while valid) and "取消" or a dismissal.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void finished(bool saved);

private:
    std::optional<Json> m_app;
    applications::ServiceAppForm m_form;
    bool m_done = false;
};

class DeveloperState : public velmora::ApplicationState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // Not busy, no command pending, no load running.
    Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
    // Sections and the bottom bar: loaded and certified.
    Q_PROPERTY(bool certified READ certified NOTIFY changed)
    Q_PROPERTY(bool showUncertified READ showUncertified NOTIFY changed)
    Q_PROPERTY(QString appId READ appId NOTIFY changed)
    Q_PROPERTY(QString tokenEndpoint READ tokenEndpoint NOTIFY changed)
    Q_PROPERTY(QString discoveryEndpoint READ discoveryEndpoint NOTIFY changed)
    Q_PROPERTY(QString membershipEndpoint READ membershipEndpoint NOTIFY changed)
    Q_PROPERTY(QString appSecretLabel READ appSecretLabel NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // The one-time secrets: whether one is held, and its text, masked until shown.
    Q_PROPERTY(bool hasAppSecret READ hasAppSecret NOTIFY secretsChanged)
    Q_PROPERTY(bool appSecretShown READ appSecretShown NOTIFY secretsChanged)
    Q_PROPERTY(QString appSecretText READ appSecretText NOTIFY secretsChanged)
    Q_PROPERTY(bool hasCallbackSecret READ hasCallbackSecret NOTIFY secretsChanged)
    Q_PROPERTY(bool callbackSecretShown READ callbackSecretShown NOTIFY secretsChanged)
    Q_PROPERTY(QString callbackSecretText READ callbackSecretText NOTIFY secretsChanged)
    // The fields, replaced by every load.
    Q_PROPERTY(QString allowlist READ allowlist WRITE setAllowlist NOTIFY fieldsChanged)
    Q_PROPERTY(QString callbackUrl READ callbackUrl WRITE setCallbackUrl NOTIFY fieldsChanged)
    Q_PROPERTY(bool callbackEnabled READ callbackEnabled WRITE setCallbackEnabled NOTIFY fieldsChanged)
    Q_PROPERTY(bool canRotateCallbackSecret READ canRotateCallbackSecret NOTIFY changed)
    Q_PROPERTY(velmora::TeamRowsModel *apps READ apps CONSTANT)
    Q_PROPERTY(bool canRegisterApp READ canRegisterApp NOTIFY changed)
    Q_PROPERTY(velmora::TeamRowsModel *events READ events CONSTANT)
    Q_PROPERTY(bool hasEvents READ hasEvents NOTIFY changed)
    // The open service app dialog, none when closed.
    Q_PROPERTY(velmora::ServiceAppDialogState *appDialog READ appDialog NOTIFY appDialogChanged)
public:
    explicit DeveloperState(QObject *parent = nullptr);
    explicit DeveloperState(ProviderContainer &container, QObject *parent = nullptr);
    ~DeveloperState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    QString applicationId() const { return m_id; }
    void setApplicationId(const QString &id);
    bool loading() const { return m_loading; }
    bool allowed() const { return !running() && !m_loading; }
    bool certified() const;
    bool showUncertified() const { return !m_loading && !certified(); }
    QString appId() const;
    QString tokenEndpoint() const;
    QString discoveryEndpoint() const;
    QString membershipEndpoint() const;
    QString appSecretLabel() const;
    QString notice() const { return m_notice; }
    bool hasAppSecret() const { return !m_appSecret.isEmpty(); }
    bool appSecretShown() const { return m_appSecretShown; }
    QString appSecretText() const;
    bool hasCallbackSecret() const { return !m_callbackSecret.isEmpty(); }
    bool callbackSecretShown() const { return m_callbackSecretShown; }
    QString callbackSecretText() const;
    QString allowlist() const { return m_allowlist; }
    void setAllowlist(const QString &text);
    QString callbackUrl() const { return m_callbackUrl; }
    void setCallbackUrl(const QString &text);
    bool callbackEnabled() const { return m_callbackEnabled; }
    void setCallbackEnabled(bool on);
    bool canRotateCallbackSecret() const;
    TeamRowsModel *apps() const { return m_apps; }
    bool canRegisterApp() const;
    TeamRowsModel *events() const { return m_events; }
    bool hasEvents() const { return m_events->rowCount() > 0; }
    ServiceAppDialogState *appDialog() const { return m_dialog; }
    const std::optional<Json> &integration() const { return m_integration; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void saveIntegration(bool rotate = false);
    Q_INVOKABLE void rotateAppSecret();
    // Opens the dialog for a new app (-1) or the listed app at that row.
    Q_INVOKABLE void saveApp(int row = -1);
    Q_INVOKABLE void toggleApp(int row);
    Q_INVOKABLE void showAppSecret(bool shown);
    Q_INVOKABLE void showCallbackSecret(bool shown);
    // Put on the clipboard without being shown or logged.
    Q_INVOKABLE void copyAppSecret();
    Q_INVOKABLE void copyCallbackSecret();
    Q_INVOKABLE void hideAppSecret();
    Q_INVOKABLE void hideCallbackSecret();

    QCoro::Task<> doLoad();
    QCoro::Task<> doSaveIntegration(bool rotate);
    QCoro::Task<> doRotateAppSecret();
    QCoro::Task<> doToggleApp(Json app);

Q_SIGNALS:
    void changed();
    void secretsChanged();
    void fieldsChanged();
    void appDialogChanged();

private:
    Json integrationBody(bool rotateApp, bool rotateSecret) const;
    void finishAppDialog(bool saved);
    void forgetSecrets();
    void showRows();
    QString endpoint(const char *path) const;
    void copySecret(const QString &secret, const QString &toast);

    QString m_id;
    QString m_allowlist;
    QString m_callbackUrl;
    std::optional<Json> m_integration;
    bool m_callbackEnabled = false;
    QString m_callbackSecret;
    QString m_appSecret;
    bool m_callbackSecretShown = false;
    bool m_appSecretShown = false;
    std::optional<Json> m_management;
    std::optional<Json> m_services;
    std::vector<Json> m_appList;
    bool m_loading = true;
    bool m_started = false;
    QString m_notice;
    ServiceAppDialogState *m_dialog = nullptr;
    TeamRowsModel *m_apps;
    TeamRowsModel *m_events;
    std::optional<qint64> m_userId;
};

} // namespace velmora
