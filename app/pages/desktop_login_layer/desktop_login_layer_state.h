#pragma once

// The app-wide dialog of a browser's or sibling program's sign-in: shown over every screen
// while the desktop sign-in controller holds a request. Allow takes the six-digit code that
// the requesting side shows; Reject, and closing the dialog, reject.

#include "core/state/screen_state.h"
#include "pages/desktop_login_layer/desktop_login_rules.h"

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace velmora {

class DesktopLoginController;

class DesktopLoginLayerState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::DesktopLoginFace face READ face NOTIFY changed)
    Q_PROPERTY(QString typedCode READ typedCode WRITE setTypedCode NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
public:
    explicit DesktopLoginLayerState(QObject *parent = nullptr);
    explicit DesktopLoginLayerState(ProviderContainer &container, QObject *parent = nullptr);
    ~DesktopLoginLayerState() override;

    DesktopLoginFace face() const;
    QString typedCode() const { return m_typedCode; }
    void setTypedCode(const QString &code);
    QString codeError() const { return m_codeError; }

    // Allow with the typed code: a code that does not match sends nothing and says so.
    Q_INVOKABLE void allow();
    Q_INVOKABLE void reject();
    // Sends the pending decision again.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    void start();
    void follow(std::shared_ptr<DesktopLoginController> controller);

    std::shared_ptr<DesktopLoginController> m_controller;
    QString m_typedCode;
    QString m_codeError;
    QString m_host;
    const void *m_shownRequest = nullptr;
};

} // namespace velmora
