#pragma once

// The paged lists of my tasks: one role and scope each, reloaded from the first page on every
// errand pulse and after a task was looked at.

#include "data/errand_models.h"
#include "ui/async_view.h"
#include "ui/errand_views.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// The cards of a task list, in the service's order.
class TaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the task list")
public:
    enum Roles { CardRole = Qt::UserRole + 1, TaskIdRole };
    Q_ENUM(Roles)
    explicit TaskListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<TaskCardValue> &cards() const { return m_cards; }
    // The rows become `cards`: changed rows are updated, the rest inserted or removed at the end.
    void setCards(std::vector<TaskCardValue> cards);

private:
    std::vector<TaskCardValue> m_cards;
};

class TaskListState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY keyChanged)
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY keyChanged)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "没有更多了" under the last card once no further page exists.
    Q_PROPERTY(bool atEnd READ atEnd NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY keyChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY keyChanged)
    Q_PROPERTY(velmora::TaskListModel *model READ model CONSTANT)
public:
    // One page of the list before a cursor (0 for the first page).
    using Loader = std::function<QCoro::Task<TaskPage>(std::int64_t before)>;

    explicit TaskListState(QObject *parent = nullptr);
    explicit TaskListState(ProviderContainer &container, QObject *parent = nullptr);

    QString role() const { return m_role; }
    void setRole(const QString &role);
    QString scope() const { return m_scope; }
    // Another scope is a fresh list that loads its first page.
    void setScope(const QString &scope);
    AsyncFace face() const;
    bool loading() const { return m_loading; }
    bool atEnd() const { return m_loaded && m_nextBefore < 1; }
    QString emptyText() const;
    QString emptyIcon() const;
    TaskListModel *model() const { return m_model; }
    const std::vector<ErrandTask> &tasks() const { return m_tasks; }
    const ErrandPeople &people() const { return m_people; }
    std::int64_t nextBefore() const { return m_nextBefore; }
    const std::exception_ptr &error() const { return m_error; }
    // Tests hand in their own pages; by default the service's list of the role and scope.
    void setLoader(Loader loader) { m_loader = std::move(loader); }

    // The first page with `reset`, else the next one. One load at a time: a reset asked for
    // meanwhile runs once after it, a further page asked for meanwhile is dropped.
    Q_INVOKABLE void load(bool reset = false);
    QCoro::Task<> loadPage(bool reset);
    // From the first page again.
    Q_INVOKABLE void reload();
    // The list's distance to its end: under 400 pixels asks for the next page.
    Q_INVOKABLE void scrolled(double remaining);
    // Opens the task's detail; the list reloads when it closes.
    Q_INVOKABLE void open(int row);
    QCoro::Task<> openTask(std::int64_t taskId);

signals:
    void keyChanged();
    void changed();
    // A load started by a pull-to-refresh or a retry ended.
    void refreshed();

private:
    void start();
    void restart();
    void rebuildCards();
    QCoro::Task<TaskPage> fetch(std::int64_t before);

    QString m_role = QStringLiteral("publisher");
    QString m_scope = QStringLiteral("active");
    TaskListModel *m_model;
    Loader m_loader;
    std::vector<ErrandTask> m_tasks;
    ErrandPeople m_people;
    std::int64_t m_nextBefore = 0;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_resetWaiting = false;
    bool m_started = false;
    std::uint64_t m_generation = 0;
    std::int64_t m_pulseVersion = 0;
    std::exception_ptr m_error;
    std::optional<ErrandBoot> m_boot;
};

} // namespace velmora
