#pragma once

// The base of every page's state: a screen state whose user actions are guarded (at most one
// run per key, progress while it runs, and no failure ever escapes: it becomes an error
// toast, or the page's own handler).

#include "core/state/screen_state.h"

#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ViewContext;

using BusyAction = std::function<QCoro::Task<>()>;
using BusyErrorHandler = std::function<void(std::exception_ptr)>;

// Awaits the action: true on success; on any failure an error toast while the context is
// still mounted, and false. Never rethrows.
QCoro::Task<bool> runGuarded(ViewContext context, BusyAction action);

// The default key of a busy action is the invalid QVariant; per-row actions use the row's id
// as their key.
class PageState : public ScreenState {
    Q_OBJECT
    QML_ANONYMOUS // so that tooling sees busy and isBusy on the screens' states
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged) public : explicit PageState(QObject *parent = nullptr)
        : ScreenState(parent)
    {
    }
    explicit PageState(ProviderContainer &container, QObject *parent = nullptr)
        : ScreenState(container, parent)
    {
    }

    bool busy() const { return isBusy(QVariant()); }
    Q_INVOKABLE bool isBusy(const QVariant &key) const;

    // False at once when an action under the key runs already. Otherwise the key is held
    // (and busyChanged emitted) before the action starts; the run's result is true on
    // success. Without `onError` a failure is an error toast; with it, the handler gets the
    // failure while the screen is mounted. The key is released only while still mounted.
    QCoro::Task<bool> runBusy(BusyAction action, QVariant key = QVariant(), BusyErrorHandler onError = {});

signals:
    void busyChanged();

private:
    static QCoro::Task<bool> runWithHandler(QPointer<PageState> self, BusyAction action,
                                            BusyErrorHandler onError);

    std::vector<QVariant> m_busyKeys;
};

} // namespace velmora
