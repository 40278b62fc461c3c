#pragma once

// What every QML singleton's create() checks before it hands out its one instance. It lives in
// the lowest library that speaks QML, so every library's singletons share it.

#include <QPointer>

class QJSEngine;
class QLoggingCategory;
class QObject;

namespace velmora {

class QmlSingletonGate {
public:
    // True when the engine may have the instance: it lives on the instance's thread and no other
    // engine holding it is still alive. A refusal is logged under the singleton's name in the
    // caller's category; an admitted instance stays owned by C++.
    bool admit(QObject *instance, QJSEngine *engine, const char *name, const QLoggingCategory &category);

private:
    QPointer<QJSEngine> m_engine;
};

} // namespace velmora
