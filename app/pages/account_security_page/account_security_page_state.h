#pragma once

// "/settings/security": the account name, the sign-in factors and the activity rows of the
// security summary; each row opens the page that changes or shows it.

#include "pages/account_security_page/account_security_rules.h"
#include "core/json/json.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// Pushes one of the security pages by its name ("login-password", "secure-contact",
// "mfa-settings", "mfa-setup", "security-events") with its properties; `owned` goes with
// the page. Completes with the value the page closes with.
QCoro::Task<std::optional<QVariant>> pushSecurityPage(ViewContext context, QString name, QVariantMap properties,
                                                      QObject *owned = nullptr);

class AccountSecurityPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(QList<velmora::SecurityRowValue> signInRows READ signInRows NOTIFY changed)
    Q_PROPERTY(bool showsUnenforcedHint READ showsUnenforcedHint NOTIFY changed)
    Q_PROPERTY(QList<velmora::SecurityRowValue> activityRows READ activityRows NOTIFY changed)
    // Opened above the app by its navigator (from the settings page), else by the router.
    Q_PROPERTY(bool pushed MEMBER m_pushed NOTIFY changed)
public:
    explicit AccountSecurityPageState(QObject *parent = nullptr);
    explicit AccountSecurityPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    QString account() const;
    QList<SecurityRowValue> signInRows() const;
    bool showsUnenforcedHint() const;
    // The activity rows whose pages are there.
    QList<SecurityRowValue> activityRows() const;

    // Copies the account name (also an empty one) and says so.
    Q_INVOKABLE void copyAccount();
    Q_INVOKABLE void open(const QString &key);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void start();
    bool rowAvailable(const QString &key) const;

    AsyncFace m_face;
    Json m_summary = Json::object();
    bool m_pushed = false;
};

} // namespace velmora
