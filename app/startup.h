#pragma once

#include "data_migration.h"
#include "privacy/privacy_consent.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QJSEngine;
class QQmlEngine;

namespace velmora {

class Alerts;
class Desktop;
class Preferences;

// Where start-up finds its folders and the policy (tests give their own).
struct StartupOptions {
    std::function<MakerFolders()> folders = makerFolders;
    MigrationFiles files;
    // Empty: the policy that ships with the app.
    QString policyPath;
};

// What happens before the first screen, once per process: older installations' data carried
// over, the preferences store, the shipped legal policy and the stored privacy decision, the
// desktop prepared; then the privacy gate becomes the window's content (QML: Startup).
class AppStartup : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Startup)
    QML_SINGLETON
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(velmora::PrivacyConsent *consent READ consent NOTIFY phaseChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY phaseChanged)

public:
    enum class Phase { Starting, Ready, Failed };
    Q_ENUM(Phase)

    // Not default-constructible, so that QML takes the one instance from create().
    explicit AppStartup(StartupOptions options, QObject *parent = nullptr);
    ~AppStartup() override;

    static AppStartup &instance();
    static AppStartup *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Runs the sequence; later calls answer at once. Failures that must not stop start-up are
    // logged as one line each; one that does (no preferences store, no policy) ends in Failed.
    QCoro::Task<> run();
    // Starts run() without waiting for it.
    void start();

    Phase phase() const { return m_phase; }
    PrivacyConsent *consent() const { return m_consent; }
    QString failure() const { return m_failure; }
    const std::shared_ptr<Preferences> &preferences() const { return m_preferences; }
    // The process's one desktop and notification service, made before the first screen.
    const std::shared_ptr<Desktop> &desktop() const { return m_desktop; }
    const std::shared_ptr<Alerts> &alerts() const { return m_alerts; }

Q_SIGNALS:
    void phaseChanged();

private:
    StartupOptions m_options;
    bool m_started = false;
    Phase m_phase = Phase::Starting;
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<Desktop> m_desktop;
    std::shared_ptr<Alerts> m_alerts;
    QPointer<PrivacyConsent> m_consent;
    QString m_failure;
};

// Prepares the main window (minimum size, closing hides) and the tray icon of `desktop`, once
// the app's main window exists.
QCoro::Task<> prepareDesktop(std::shared_ptr<Desktop> desktop);

// The product name the notification service is set up with: "栖木邻里" when the app's language
// is Chinese, "Qimu Linli" otherwise. The language is the stored "settings.locale", else the
// one chosen from the system's preferred languages.
QString alertsProductName(const std::optional<QString> &storedLocale, const QStringList &systemLanguages);

} // namespace velmora
