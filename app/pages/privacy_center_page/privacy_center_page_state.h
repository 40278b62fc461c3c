#pragma once

// "/settings/privacy-center": the documents agreed to on this device, the contact address, the
// agreed version, and withdrawing the consent (which hands the app back to the consent gate).
// Its texts are Chinese in both languages.

#include "pages/privacy_center_page/privacy_center_rules.h"
#include "ui/page_state.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

class PrivacyConsent;

class PrivacyCenterPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("privacy/privacy_consent.h")
    Q_PROPERTY(bool pushed MEMBER m_pushed NOTIFY changed)
    Q_PROPERTY(velmora::PrivacyConsent *consent READ consent WRITE setConsent NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString contactEmail READ contactEmail CONSTANT)
public:
    explicit PrivacyCenterPageState(QObject *parent = nullptr);
    explicit PrivacyCenterPageState(ProviderContainer &container, QObject *parent = nullptr);

    // The consent of the nearest consent scope unless one is set.
    PrivacyConsent *consent() const;
    void setConsent(PrivacyConsent *consent);
    QString version() const;
    QString contactEmail() const;
    // Tests put their own steps in place of the call, the session and the consent.
    void setWithdrawSteps(privacy_center::WithdrawSteps steps) { m_steps = std::move(steps); }

    Q_INVOKABLE void openDocument(const QString &key);
    Q_INVOKABLE void withdraw();
    Q_INVOKABLE void back();

    QCoro::Task<> doWithdraw();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    privacy_center::WithdrawSteps defaultSteps();

    bool m_pushed = false;
    QPointer<PrivacyConsent> m_consent;
    std::optional<privacy_center::WithdrawSteps> m_steps;
};

} // namespace velmora
