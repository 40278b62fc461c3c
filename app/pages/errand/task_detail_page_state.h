#pragma once

// One errand task and the actions the service allows its viewer now: a button per name of
// the task's "actions", each flow run from the tap to the answer under one busy mark.

#include "data/errand_models.h"
#include "kestrio_ui/overlays.h"
#include "pages/errand/errand_rules.h"
#include "pages/errand/task_forms_state.h"
#include "ui/async_view.h"
#include "ui/page_state.h"
#include "ui/task_files.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class TaskDetailPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(velmora::TaskDetailValue detail READ detail NOTIFY changed)
    Q_PROPERTY(QList<velmora::ActionButtonValue> actions READ actions NOTIFY changed)
    Q_PROPERTY(velmora::TaskFilesModel *briefFiles READ briefFiles CONSTANT)
    Q_PROPERTY(velmora::TaskFilesModel *deliveryFiles READ deliveryFiles CONSTANT)
    Q_PROPERTY(velmora::TaskFilesModel *disputeFiles READ disputeFiles CONSTANT)
public:
    using DialFunction = std::function<QCoro::Task<bool>(QString number)>;

    explicit TaskDetailPageState(QObject *parent = nullptr);
    explicit TaskDetailPageState(ProviderContainer &container, QObject *parent = nullptr);

    qint64 taskId() const { return m_taskId; }
    // Setting the id loads the task.
    void setTaskId(qint64 id);
    AsyncFace face() const;
    TaskDetailValue detail() const { return m_detail; }
    QList<ActionButtonValue> actions() const { return m_actions; }
    TaskFilesModel *briefFiles() const { return m_brief; }
    TaskFilesModel *deliveryFiles() const { return m_delivery; }
    TaskFilesModel *disputeFiles() const { return m_dispute; }
    const std::optional<ErrandTask> &task() const { return m_task; }
    ReviewDialogState *reviewInput() const { return m_review; }
    // Tests dial through their own function; by default the desktop's dialer.
    void setDial(DialFunction dial) { m_dial = std::move(dial); }

    Q_INVOKABLE void reload();
    QCoro::Task<> load();
    // A button of the action bar; nothing while another action runs.
    Q_INVOKABLE void runAction(const QString &name);
    QCoro::Task<> runActionFlow(QString name);
    Q_INVOKABLE void copyPhone(const QString &number);
    Q_INVOKABLE void callPhone(const QString &number);
    QCoro::Task<> call(QString number);

signals:
    void taskIdChanged();
    void changed();
    // The view shows the review dialog over `input` and finishes `result` with true to send.
    void reviewRequested(velmora::QelOverlayResult *result, velmora::ReviewDialogState *input);

private:
    using TaskCall = std::function<QCoro::Task<std::optional<ErrandTask>>()>;
    void start();
    void show(ErrandTask task);
    void rebuild();
    const ErrandBoot *boot() const;
    // The last step of every flow: the call, then the answered task, the pulse and the toast.
    QCoro::Task<> actionStep(TaskCall call, QString successText);
    QCoro::Task<> accept();
    // The review dialog, then the review sent; none when the dialog was dismissed.
    QCoro::Task<std::optional<ErrandTask>> reviewTask();

    qint64 m_taskId = 0;
    std::optional<ErrandTask> m_task;
    std::exception_ptr m_loadError;
    std::optional<ErrandBoot> m_boot;
    TaskDetailValue m_detail;
    QList<ActionButtonValue> m_actions;
    TaskFilesModel *m_brief;
    TaskFilesModel *m_delivery;
    TaskFilesModel *m_dispute;
    ReviewDialogState *m_review;
    DialFunction m_dial;
};

} // namespace velmora
