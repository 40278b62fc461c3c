/*
 * Decides whether a QML engine may receive a singleton that C++ owns, and remembers the engine it
 * admitted.
 */
#include "l10n/qml_singleton.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QThread>

namespace velmora {

bool QmlSingletonGate::admit(QObject *instance, QJSEngine *engine, const char *name,
                             const QLoggingCategory &category)
{
    if (!instance || !engine)
        return false;
    if (engine->thread() != instance->thread()) {
        qCWarning(category, "%s: refused an engine on a foreign thread", name);
        return false;
    }
    // The QPointer turns null when its engine is destroyed, so a later engine can then be
    // admitted; the same engine may ask again.
    if (m_engine && m_engine != engine) {
        qCWarning(category, "%s: refused a second engine", name);
        return false;
    }
    m_engine = engine;
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return true;
}

} // namespace velmora
