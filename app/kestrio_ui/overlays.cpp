/*
 * Turns each request for a dialog, a sheet or the colour picker into a result object and a signal,
 * and leaves the showing to whoever listens. The caller holds the result and hears the answer once
 * finish is called on it, after which it deletes itself. Without an attached host no request
 * signal goes out and the result finishes empty from the event loop. Toasts have no result: they
 * are state of the one shared object, replaced in place and told apart by a serial.
 */
#include "kestrio_ui/overlays.h"

#include "kestrio_ui/choice_value.h"
#include "kestrio_ui/logging.h"
#include "l10n/qml_singleton.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QVariantMap>

namespace velmora {

void QelOverlayResult::finish(const QVariant &value)
{
    if (m_finished)
        return;
    // Flag and value are set before the signal, so a handler sees the answer and a nested finish
    // returns at once. The deferred delete keeps the object alive while handlers run.
    m_finished = true;
    m_value = value;
    emit done(value);
    deleteLater();
}

void QelOverlayResult::then(std::function<void(const QVariant &)> callback)
{
    // Add the callback before finish: done is emitted once and is not replayed for later
    // listeners.
    connect(this, &QelOverlayResult::done, this, [cb = std::move(callback)](const QVariant &v) { cb(v); });
}

QelOverlays::QelOverlays(QObject *parent) : QObject(parent)
{
    m_toastTimer.setSingleShot(true);
    // The serial is read when the timer fires, not when it is set up, so it names the toast then
    // current.
    connect(&m_toastTimer, &QTimer::timeout, this, [this] { dismissToast(m_toastSerial); });
}

QelOverlays *QelOverlays::instance()
{
    static QelOverlays *overlays = new QelOverlays(QCoreApplication::instance());
    return overlays;
}

QelOverlays *QelOverlays::create(QQmlEngine *engine, QJSEngine *)
{
    static QmlSingletonGate gate;
    QelOverlays *o = instance();
    return gate.admit(o, engine, "QelOverlays", lcKit()) ? o : nullptr;
}

void QelOverlays::setHostAttached(bool on)
{
    if (on == m_host)
        return;
    m_host = on;
    emit hostChanged();
}

void QelOverlays::showToast(const QString &text)
{
    if (!m_host)
        return;
    // The serial protects a newer toast from a late dismissal: once toast 4 has replaced toast 3,
    // dismissToast(3) does nothing.
    ++m_toastSerial;
    m_toastText = text;
    m_toastVisible = true;
    m_toastTimer.start(kToastMs);
    emit toastChanged();
}

void QelOverlays::dismissToast(int serial)
{
    if (serial != m_toastSerial || !m_toastVisible)
        return;
    m_toastVisible = false;
    m_toastTimer.stop();
    emit toastChanged();
}

QelOverlayResult *QelOverlays::newResult()
{
    auto *r = new QelOverlayResult(this);
    // Keeps the QML garbage collector away from a pending result; it goes when it finishes, or
    // with its parent.
    QJSEngine::setObjectOwnership(r, QJSEngine::CppOwnership);
    return r;
}

QelOverlayResult *QelOverlays::showQelDialog(const QVariantList &actions, const QString &title,
                                             const QString &message, const QVariant &content, bool dismissible)
{
    if (!m_host)
        return dismissedResult();
    QelOverlayResult *r = newResult();
    emit dialogRequested(r, actions, title, message, content, dismissible);
    return r;
}

QelOverlayResult *QelOverlays::showQelActionSheet(const QVariantList &actions, const QString &cancelLabel,
                                                  const QString &title)
{
    if (!m_host)
        return dismissedResult();
    QelOverlayResult *r = newResult();
    emit actionSheetRequested(r, actions, cancelLabel, title);
    return r;
}

QelOverlayResult *QelOverlays::showQelSheet(const QVariant &component, const QVariantMap &options)
{
    if (!m_host)
        return dismissedResult();
    QelOverlayResult *r = newResult();
    emit sheetRequested(r, component, options);
    return r;
}

QelOverlayResult *QelOverlays::showColorPicker(const QColor &initial, QObject *labels)
{
    if (!m_host)
        return dismissedResult();
    QelOverlayResult *r = newResult();
    emit colorPickerRequested(r, initial, labels);
    return r;
}

void QelOverlays::dismissAll()
{
    emit dismissAllRequested();
}

QelOverlayResult *QelOverlays::dismissedResult()
{
    QelOverlayResult *r = newResult();
    // Queued so that the caller can attach its callback to the returned result before done is
    // emitted. With the result as context, the call is dropped if the result is gone by then.
    QMetaObject::invokeMethod(
        r, [r] { r->finish(); }, Qt::QueuedConnection);
    return r;
}

QVariant qelDialogChoice(const QVariantList &actions, int index)
{
    // A bad index and a disabled action both give an invalid variant, the same value that means
    // dismissed.
    if (index < 0 || index >= actions.size())
        return {};
    const ChoiceValue a = choiceOf(actions[index]);
    return a.enabled ? a.value : QVariant();
}

} // namespace velmora
