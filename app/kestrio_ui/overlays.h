#pragma once

// Dialogs, toasts and sheets: C++ and QML ask here, the overlay host in the window shows them
// and answers. Results arrive asynchronously through QelOverlayResult.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velmora {

// One pending answer; finishes once, later answers are ignored.
class QelOverlayResult : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by QelOverlays")
    Q_PROPERTY(bool finished READ isFinished NOTIFY done)
public:
    explicit QelOverlayResult(QObject *parent = nullptr) : QObject(parent) {}
    bool isFinished() const { return m_finished; }
    QVariant value() const { return m_value; }
    // Undefined (an invalid variant) means dismissed.
    Q_INVOKABLE void finish(const QVariant &value = QVariant());
    void then(std::function<void(const QVariant &)> callback);
signals:
    void done(const QVariant &value);

private:
    bool m_finished = false;
    QVariant m_value;
};

class QelOverlays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
    Q_PROPERTY(int toastSerial READ toastSerial NOTIFY toastChanged)
    Q_PROPERTY(bool hostAttached READ hostAttached WRITE setHostAttached NOTIFY hostChanged)

public:
    static constexpr int kToastMs = 2000;

    static QelOverlays *instance();
    static QelOverlays *create(QQmlEngine *, QJSEngine *);

    // One toast at a time: a new one replaces the current at once and gets its full time.
    // Dropped silently when no host shows overlays.
    Q_INVOKABLE void showToast(const QString &text);
    // Hides the toast of that serial, if it is still the one shown.
    Q_INVOKABLE void dismissToast(int serial);

    // actions: list of {label, value, tone: "normal"|"primary"|"danger", enabled}; content: an
    // optional QML Component built under the message. A dialog that is not `dismissible`
    // closes only through its actions (no press outside, no Escape).
    Q_INVOKABLE velmora::QelOverlayResult *showQelDialog(const QVariantList &actions, const QString &title,
                                                         const QString &message,
                                                         const QVariant &content = QVariant(),
                                                         bool dismissible = true);
    // actions: list of {label, value, destructive, selected}
    Q_INVOKABLE velmora::QelOverlayResult *
    showQelActionSheet(const QVariantList &actions, const QString &cancelLabel, const QString &title);
    // component: a QML Component built inside a sheet; it closes the sheet with a value.
    Q_INVOKABLE velmora::QelOverlayResult *showQelSheet(const QVariant &component,
                                                        const QVariantMap &options);
    // The colour picker sheet; answers the colour chosen by Apply, or nothing. labels: a
    // QelColorPickerLabels.
    Q_INVOKABLE velmora::QelOverlayResult *showColorPicker(const QColor &initial, QObject *labels);
    // Closes every dialog and sheet at once, each answering dismissed (what they showed may
    // belong to a session that just ended).
    Q_INVOKABLE void dismissAll();

    QString toastText() const { return m_toastText; }
    bool toastVisible() const { return m_toastVisible; }
    int toastSerial() const { return m_toastSerial; }
    bool hostAttached() const { return m_host; }
    void setHostAttached(bool on);
    const QTimer &toastTimer() const { return m_toastTimer; }

signals:
    void toastChanged();
    void hostChanged();
    void dialogRequested(velmora::QelOverlayResult *result, const QVariantList &actions, const QString &title,
                         const QString &message, const QVariant &content, bool dismissible);
    void actionSheetRequested(velmora::QelOverlayResult *result, const QVariantList &actions,
                              const QString &cancelLabel, const QString &title);
    void sheetRequested(velmora::QelOverlayResult *result, const QVariant &component,
                        const QVariantMap &options);
    void colorPickerRequested(velmora::QelOverlayResult *result, const QColor &initial, QObject *labels);
    void dismissAllRequested();

private:
    explicit QelOverlays(QObject *parent = nullptr);
    QelOverlayResult *newResult();
    // A result for a request nobody can show: answered "dismissed" on the next turn.
    QelOverlayResult *dismissedResult();

    QString m_toastText;
    bool m_toastVisible = false;
    int m_toastSerial = 0;
    bool m_host = false;
    QTimer m_toastTimer;
};

// A dialog action may be chosen only when enabled; answers the chosen value or nothing.
QVariant qelDialogChoice(const QVariantList &actions, int index);

} // namespace velmora
