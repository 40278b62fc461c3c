#pragma once

#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "state/session.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

// The signed-in part of the app, built by the privacy gate once consent is given: it finishes
// the notification set-up, then gives the state container the start-up's objects and shows the
// app. While it lives the container's providers live; when the gate removes it (consent
// withdrawn) they are all disposed.
class AuthorizedAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool sessionKnown READ sessionKnown NOTIFY sessionChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY sessionChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY sessionChanged)

public:
    explicit AuthorizedAppState(QObject *parent = nullptr);
    ~AuthorizedAppState() override;

    bool ready() const { return m_ready; }
    // The session holds a value (signed in or out), also while it reloads.
    bool sessionKnown() const { return m_session.hasValue(); }
    bool signedIn() const;
    QString userName() const;

Q_SIGNALS:
    void readyChanged();
    void sessionChanged();

private:
    QCoro::Task<> prepare();

    bool m_ready = false;
    AsyncValue<SessionState> m_session;
    ProviderSubscription m_sessionSubscription;
};

} // namespace velmora
