#pragma once

#include "core/state/providers.h"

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

public:
    explicit AuthorizedAppState(QObject *parent = nullptr);
    ~AuthorizedAppState() override;

    bool ready() const { return m_ready; }

Q_SIGNALS:
    void readyChanged();

private:
    QCoro::Task<> prepare();

    bool m_ready = false;
    ProviderSubscription m_alertController;
};

} // namespace velmora
