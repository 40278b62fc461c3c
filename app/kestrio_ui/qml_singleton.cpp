/*
 * Decides whether a QML engine may use a C++ singleton, remembering the admitted engine so that a
 * second live one is turned away.
 */
#include "kestrio_ui/qml_singleton.h"

#include "kestrio_ui/logging.h"

#include <QJSEngine>
#include <QThread>

namespace velmora {

bool QmlSingletonGate::admit(QObject *instance, QJSEngine *engine, const char *name)
{
    if (!instance || !engine)
        return false;
    if (engine->thread() != instance->thread()) {
        qCWarning(lcKit, "%s: refused an engine on a foreign thread", name);
        return false;
    }
    // The pointer turns null when its engine is destroyed, so a later engine can then be admitted.
    if (m_engine && m_engine != engine) {
        qCWarning(lcKit, "%s: refused a second engine", name);
        return false;
    }
    m_engine = engine;
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return true;
}

} // namespace velmora
