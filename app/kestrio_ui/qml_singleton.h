#pragma once

// What every QML singleton's create() checks before it hands out its one instance.

#include <QPointer>

class QJSEngine;
class QObject;

namespace velmora {

class QmlSingletonGate {
public:
    // True when the engine may have the instance: it lives on the instance's thread and no other
    // engine holding it is still alive. A refusal is logged under the singleton's name; an
    // admitted instance stays owned by C++.
    bool admit(QObject *instance, QJSEngine *engine, const char *name);

private:
    QPointer<QJSEngine> m_engine;
};

} // namespace velmora
