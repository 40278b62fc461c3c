#pragma once

// Two-step verification: the settings page (link or replace the authenticator, regenerate
// the recovery codes, remove it) and the page that links one from the service's key.

#include "core/json/json.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class SecurityProof;
class ViewContext;

// Shows the answer's recovery codes once, in a dialog that only its Done closes.
QCoro::Task<> showRecoveryCodes(ViewContext context, Json answer);

class MfaSettingsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool bound READ bound NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString setupLabel READ setupLabel NOTIFY changed)
    Q_PROPERTY(QString recoveryText READ recoveryText NOTIFY changed)
public:
    explicit MfaSettingsPageState(QObject *parent = nullptr);
    explicit MfaSettingsPageState(ProviderContainer &container, QObject *parent = nullptr);

    AsyncFace face() const { return m_face; }
    bool bound() const;
    QString statusText() const;
    QString setupLabel() const;
    QString recoveryText() const;

    // "mfa_setup", "mfa_recovery" or "mfa_disable": verifies the identity, then acts.
    Q_INVOKABLE void act(const QString &purpose);
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    void start();
    QCoro::Task<> actFlow(QString purpose);
    QCoro::Task<> change(std::shared_ptr<SecurityProof> proof, QString purpose);

    AsyncFace m_face;
    Json m_summary = Json::object();
    bool m_verifying = false;
};

class MfaSetupPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its verified proof")
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString uri READ uri NOTIFY changed)
    Q_PROPERTY(QString secret READ secret NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
public:
    // Asks the service for a key at once.
    MfaSetupPageState(ProviderContainer &container, std::shared_ptr<SecurityProof> proof, QObject *parent = nullptr);
    ~MfaSetupPageState() override;

    AsyncFace face() const { return m_face; }
    QString uri() const { return jsonText(jsonField(m_setup, "uri")); }
    QString secret() const { return jsonText(jsonField(m_setup, "secret")); }
    QString code() const { return m_code; }
    void setCode(const QString &text);

    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();
    // Linked (after the codes dialog), or the key could not be prepared and the user leaves.
    void closeRequested();

private:
    QCoro::Task<> prepare();
    QCoro::Task<> confirmCode(QString code);

    std::shared_ptr<SecurityProof> m_proof;
    AsyncFace m_face;
    Json m_setup = Json::object();
    QString m_code;
};

} // namespace velmora
