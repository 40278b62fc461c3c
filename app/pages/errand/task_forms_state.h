#pragma once

// The forms of the task actions that need input: the runner's delivery, a dispute or a further
// statement, and the review of the other side. Each sends one task action and hands the task
// the service answered back to the detail page.

#include "data/errand_models.h"
#include "ui/page_state.h"
#include "ui/upload_field.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// Where a form leaves the task it sent; the page that opened it reads it once the form closed.
using TaskAnswer = std::shared_ptr<std::optional<ErrandTask>>;

class TaskFormState : public velmora::PageState {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString taskTitle READ taskTitle CONSTANT)
    Q_PROPERTY(bool online READ online CONSTANT)
    // The most attachments a step takes (9 while the start data is not loaded).
    Q_PROPERTY(int maxFiles READ maxFiles CONSTANT)
public:
    TaskFormState(ProviderContainer &container, ErrandTask task, TaskAnswer answer, QObject *parent = nullptr);

    QString taskTitle() const { return m_task.title; }
    bool online() const { return m_task.isOnline(); }
    int maxFiles() const;
    const ErrandTask &task() const { return m_task; }
    const PickedUploads &uploads() const { return m_uploads; }
    void setUploads(PickedUploads uploads) { m_uploads = std::move(uploads); }
    // The form's upload field reports its items here.
    Q_INVOKABLE void attachUploads(velmora::UploadFieldState *field);

signals:
    void changed();
    void closeRequested();

protected:
    // Sends under the busy run; a failure that may have reached the service moves the
    // errand pulse, so what the service holds is shown behind the form.
    void send(std::function<QCoro::Task<ErrandTask>()> call);

    ErrandTask m_task;
    TaskAnswer m_answer;
    PickedUploads m_uploads;
    QPointer<UploadFieldState> m_field;

private:
    QCoro::Task<> sendNow(std::function<QCoro::Task<ErrandTask>()> call);
};

class DeliverPageState : public velmora::TaskFormState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the task page")
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)
    Q_PROPERTY(QString goodsCost READ goodsCost WRITE setGoodsCost NOTIFY changed)
    Q_PROPERTY(bool hasGoods READ hasGoods CONSTANT)
    Q_PROPERTY(QString goodsLine READ goodsLine CONSTANT)
public:
    DeliverPageState(ProviderContainer &container, ErrandTask task, TaskAnswer answer, QObject *parent = nullptr);
    QString note() const { return m_note; }
    void setNote(const QString &note);
    QString goodsCost() const { return m_goodsCost; }
    // Kept to what `amountInput` allows.
    void setGoodsCost(const QString &cost);
    bool hasGoods() const { return m_task.hasGoods(); }
    QString goodsLine() const;
    Q_INVOKABLE void submit();

private:
    QString m_note;
    QString m_goodsCost;
};

class DisputePageState : public velmora::TaskFormState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the task page")
    Q_PROPERTY(QString statement READ statement WRITE setStatement NOTIFY changed)
    Q_PROPERTY(bool further READ further CONSTANT)
public:
    DisputePageState(ProviderContainer &container, ErrandTask task, TaskAnswer answer, QObject *parent = nullptr);
    QString statement() const { return m_statement; }
    void setStatement(const QString &statement);
    // The other side disputed already: this adds a statement.
    bool further() const { return m_task.state == QLatin1String("disputed"); }
    Q_INVOKABLE void submit();

private:
    QString m_statement;
};

// The review dialog's input: five stars (5 at start) and an optional comment.
class ReviewDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the task page")
    Q_PROPERTY(int rating READ rating WRITE setRating NOTIFY changed)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
public:
    using QObject::QObject;
    int rating() const { return m_rating; }
    void setRating(int rating);
    QString content() const { return m_content; }
    void setContent(const QString &content);

signals:
    void changed();

private:
    int m_rating = 5;
    QString m_content;
};

// Opens the form page on the context's navigator and answers the task it sent, none when left.
QCoro::Task<std::optional<ErrandTask>> openDeliverPage(ViewContext context, ProviderContainer &container,
                                                       ErrandTask task);
QCoro::Task<std::optional<ErrandTask>> openDisputePage(ViewContext context, ProviderContainer &container,
                                                       ErrandTask task);

} // namespace velmora
