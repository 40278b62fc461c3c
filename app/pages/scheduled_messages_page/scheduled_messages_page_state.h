/*
 * Backs a QML form for one room's draft and a list model shown beside it. The page object holds
 * the draft text, the chosen time and the load state; the model holds its rows as one vector,
 * replaced through a single setter. QML binds to the properties and calls the void invokables,
 * while the steps that have to wait are declared as coroutine tasks beside them. The draft's text,
 * counter and length error have a notify signal of their own, apart from the rest.
 */
#pragma once

// One room's scheduled texts: a new one is written here and sent by the service at the chosen
// time (up to 30 days ahead, also while the app is closed); the room's schedules are listed
// with their states, and pending ones can go now, move or be cancelled.

#include "core/json/json.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class Clock;

class SchedulesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the scheduled messages page")
public:
    // Numbered from above Qt::UserRole so that they cannot collide with Qt's built-in roles. A
    // delegate sees a role by the name roleNames() gives it.
    enum Roles { ScheduleIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, PendingRole };
    Q_ENUM(Roles)
    explicit SchedulesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row {
        qint64 id = 0;
        QString title;
        std::int64_t dueAt = 0;
        QString state;
    };
    void setRows(std::vector<Row> rows);
    // The reference points into the model, so it should not be kept across a setRows().
    const std::vector<Row> &rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};

class ScheduledMessagesPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdValue WRITE setRoomIdValue NOTIFY changed)
    Q_PROPERTY(QString initialText READ initialText WRITE setInitialText NOTIFY changed)
    // Told `scheduledText(text)` after a schedule was made (the composer clears itself then).
    Q_PROPERTY(QObject *listener READ listener WRITE setListener NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY textChanged)
    Q_PROPERTY(QString lengthError READ lengthError NOTIFY textChanged)
    Q_PROPERTY(bool canSchedule READ canSchedule NOTIFY changed)
    Q_PROPERTY(QString sendAtLabel READ sendAtLabel NOTIFY changed)
    Q_PROPERTY(velmora::SchedulesModel *schedules READ schedules CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(velmora::Failure failure READ failure NOTIFY changed)
public:
    explicit ScheduledMessagesPageState(QObject *parent = nullptr);
    ScheduledMessagesPageState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);

    // QML numbers are doubles, which hold whole numbers exactly up to 2^53
    // (9,007,199,254,740,992); an id above that could be rounded on its way through.
    double roomIdValue() const { return double(m_roomId); }
    void setRoomIdValue(double roomId);
    QString initialText() const { return m_initialText; }
    void setInitialText(const QString &text);
    QObject *listener() const { return m_listener; }
    void setListener(QObject *listener);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString counter() const;
    QString lengthError() const;
    // Bound to changed, not textChanged: an edit that flips this value has to emit changed too, or
    // the binding keeps the old answer.
    bool canSchedule() const;
    QString sendAtLabel() const;
    QDateTime sendAt() const { return m_sendAt; }
    void setSendAt(QDateTime at);
    SchedulesModel *schedules() const { return m_model; }
    bool loaded() const { return m_loaded; }
    Failure failure() const { return Failure(m_error); }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void chooseSendAt();
    Q_INVOKABLE void schedule();
    // "now", "reschedule" or "cancel" on the schedule of this id.
    Q_INVOKABLE void act(double scheduleId, const QString &action);

    QCoro::Task<> load();
    QCoro::Task<bool> create();
    QCoro::Task<bool> runAction(qint64 scheduleId, QString action);
    QCoro::Task<> pickSendAt();

Q_SIGNALS:
    void changed();
    void textChanged();

private:
    void init();

    // Held by reference, so the clock must outlive the page.
    Clock &m_clock;
    qint64 m_roomId = 0;
    bool m_started = false;
    QString m_initialText;
    // Turns null by itself when the listener is destroyed, so it has to be checked before use.
    QPointer<QObject> m_listener;
    QString m_text;
    QDateTime m_sendAt;
    bool m_loaded = false;
    std::exception_ptr m_error;
    // The property is CONSTANT, so QML does not look again: the pointer must be set before the
    // first binding reads it and stay the same afterwards.
    SchedulesModel *m_model = nullptr;
};

} // namespace velmora
