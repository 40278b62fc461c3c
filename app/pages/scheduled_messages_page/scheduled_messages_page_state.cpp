/*
 * Lists the messages scheduled in one room and lets the user add, reschedule or otherwise act on
 * them. The room and the initial text are set first; start() then freezes both and loads the list.
 * Writing goes through runBusy, and a step that succeeds is followed by load(), so the rows come
 * from the server's answer and not from local edits. The texts are looked up in the local chat
 * database by client message id. After a wait the page is checked through a QPointer before it is
 * touched.
 */
#include "pages/scheduled_messages_page/scheduled_messages_page_state.h"

#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/scheduled_messages_page/scheduled_messages_rules.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

int SchedulesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SchedulesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case ScheduleIdRole:
        // Ids travel to QML as doubles, and act() turns them back into qint64.
        return double(row.id);
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        // Built on each read, in the language of that moment, which is why a change of locale
        // needs only dataChanged and no new load.
        return scheduled_messages::timeLabel(row.dueAt) + QLatin1Char('\n') +
               scheduled_messages::stateText(appShowsChinese(), row.state);
    case PendingRole:
        return row.state == QLatin1String("pending");
    default:
        return {};
    }
}

QHash<int, QByteArray> SchedulesModel::roleNames() const
{
    return {{ScheduleIdRole, "scheduleId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {PendingRole, "pending"}};
}

void SchedulesModel::setRows(std::vector<Row> rows)
{
    // The rows are replaced whole, so views drop their old indexes instead of being told of single
    // changes.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

ScheduledMessagesPageState::ScheduledMessagesPageState(QObject *parent) : PageState(parent), m_clock(Clock::system())
{
    init();
}

ScheduledMessagesPageState::ScheduledMessagesPageState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent), m_clock(clock)
{
    init();
}

void ScheduledMessagesPageState::init()
{
    m_model = new SchedulesModel(this);
    // The proposed time starts 300 seconds, five minutes, after the clock's present moment.
    m_sendAt = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs()).addSecs(300);
    // canSchedule() depends on busy(), so a change there has to reach the bindings on changed as
    // well.
    connect(this, &PageState::busyChanged, this, &ScheduledMessagesPageState::changed);
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] {
        // An empty model has no first or last index to report.
        if (m_model->rowCount() > 0)
            emit m_model->dataChanged(m_model->index(0), m_model->index(m_model->rowCount() - 1));
        emit textChanged();
    });
}

void ScheduledMessagesPageState::setRoomIdValue(double roomId)
{
    // The room is fixed once loading has started; a later change would leave the rows of one room
    // above messages sent to another.
    if (m_started || qint64(roomId) == m_roomId)
        return;
    m_roomId = qint64(roomId);
    emit changed();
}

void ScheduledMessagesPageState::setInitialText(const QString &text)
{
    if (m_started || text == m_initialText)
        return;
    m_initialText = text;
    // Also replaces what is in the editor, which is why it is accepted only before start().
    setText(text);
    emit changed();
}

void ScheduledMessagesPageState::setListener(QObject *listener)
{
    if (listener == m_listener)
        return;
    m_listener = listener;
    emit changed();
}

void ScheduledMessagesPageState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    emit changed();
}

QString ScheduledMessagesPageState::counter() const
{
    return QString::number(scheduled_messages::textLength(m_text)) + QStringLiteral("/") +
           QString::number(scheduled_messages::kMaxRunes);
}

QString ScheduledMessagesPageState::lengthError() const
{
    return scheduled_messages::tooLong(m_text)
               ? localizedPick("单条消息最多 5000 个字符", "Messages can be up to 5000 characters")
               : QString();
}

bool ScheduledMessagesPageState::canSchedule() const
{
    return !busy() && !scheduled_messages::tooLong(m_text);
}

QString ScheduledMessagesPageState::sendAtLabel() const
{
    return scheduled_messages::timeLabel(m_sendAt);
}

void ScheduledMessagesPageState::setSendAt(QDateTime at)
{
    m_sendAt = std::move(at);
    emit changed();
}

void ScheduledMessagesPageState::start()
{
    // Loads once however often the view calls it; later loads come from reload() or from a
    // finished action.
    if (m_started)
        return;
    m_started = true;
    (void)load();
}

void ScheduledMessagesPageState::reload()
{
    (void)load();
}

QCoro::Task<> ScheduledMessagesPageState::load()
{
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    const std::shared_ptr<ChatDatabase> database = read(chatDatabaseProvider);
    QPointer<ScheduledMessagesPageState> self(this);
    try {
        // Being signed out is thrown as an error, so it reaches m_error by the same path as a
        // failed request.
        if (!repository)
            throw ApiException(QStringLiteral("API_SIGNED_OUT"), QStringLiteral("Signed out"));
        const std::vector<Json> list = co_await repository->schedules(m_roomId);
        std::vector<SchedulesModel::Row> rows;
        for (const Json &item : list) {
            SchedulesModel::Row row;
            row.id = jsonInt(jsonField(item, "id"));
            row.dueAt = jsonInt(jsonField(item, "due_at"));
            row.state = jsonText(jsonField(item, "state"));
            const Json &client = jsonField(item, "client_message_id");
            // Written on another device (or before this store): no text here.
            if (client.is_string() && database) {
                const std::optional<QString> local =
                    co_await database->readValue(QStringLiteral("schedule.draft.") + jsonText(client));
                // A missing draft gives an empty title; the row stays in the list with its time
                // and state.
                row.title = local.value_or(QString());
            }
            rows.push_back(std::move(row));
        }
        if (!self || !self->mounted())
            co_return;
        // Reached only when the whole list has been read, so a failure on the way leaves the
        // former rows in place and sets only m_error.
        m_model->setRows(std::move(rows));
        m_loaded = true;
        m_error = nullptr;
    } catch (...) {
        if (!self || !self->mounted())
            co_return;
        m_error = std::current_exception();
    }
    emit changed();
}

void ScheduledMessagesPageState::chooseSendAt()
{
    if (busy())
        return;
    (void)pickSendAt();
}

QCoro::Task<> ScheduledMessagesPageState::pickSendAt()
{
    QPointer<ScheduledMessagesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    auto picking = pickSendTime(context, m_clock, m_sendAt);
    const std::optional<QDateTime> chosen = co_await std::move(picking);
    // A cancelled choice keeps the time chosen before.
    if (chosen && self)
        self->setSendAt(*chosen);
}

void ScheduledMessagesPageState::schedule()
{
    (void)create();
}

QCoro::Task<bool> ScheduledMessagesPageState::create()
{
    // canSchedule() only informs the view, so the length is checked again before anything is sent.
    if (scheduled_messages::tooLong(m_text))
        co_return false;
    const std::shared_ptr<ChatSync> sync = read(chatSyncProvider);
    const qint64 roomId = m_roomId;
    // The room, text and time are copied now: edits made while the request runs change neither
    // what is sent nor what the listener is told.
    const QString text = m_text;
    // Whole seconds, although the clock counts in milliseconds: 10:00:00.900 is sent as 10:00:00.
    const std::int64_t due = m_sendAt.toSecsSinceEpoch();
    QPointer<ScheduledMessagesPageState> self(this);
    BusyAction action = [sync, roomId, text, due]() -> QCoro::Task<> {
        if (!sync)
            throw ApiException(QStringLiteral("API_SIGNED_OUT"), QStringLiteral("Signed out"));
        co_await sync->scheduleText(roomId, text, due);
    };
    const bool done = co_await runBusy(std::move(action));
    // After a failure the text stays in the editor, so the user can try again without retyping it.
    if (!done || !self || !self->mounted())
        co_return false;
    self->setText(QString());
    // Called by name, so any QObject with a matching scheduledText method can listen. It gets the
    // copy, since m_text was emptied just above.
    if (self->m_listener)
        QMetaObject::invokeMethod(self->m_listener, "scheduledText", Q_ARG(QString, text));
    if (const ViewContext context = ViewContext::of(*self); context.prompts())
        context.prompts()->toast(localizedPick("已加入定时发送", "Message scheduled"));
    // Fetches the list again so that the new message appears with the id and state the server gave
    // it.
    co_await self->load();
    co_return true;
}

void ScheduledMessagesPageState::act(double scheduleId, const QString &action)
{
    (void)runAction(qint64(scheduleId), action);
}

QCoro::Task<bool> ScheduledMessagesPageState::runAction(qint64 scheduleId, QString action)
{
    // A second tap while an action runs is dropped, not queued.
    if (busy())
        co_return false;
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    QPointer<ScheduledMessagesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    Clock *clock = &m_clock;
    BusyAction step = [repository, scheduleId, action, context, clock]() -> QCoro::Task<> {
        if (!repository)
            throw ApiException(QStringLiteral("API_SIGNED_OUT"), QStringLiteral("Signed out"));
        // Stays empty for every action but "reschedule", the only one that asks for a new time.
        std::optional<qint64> due;
        if (action == QLatin1String("reschedule")) {
            auto picking = pickSendTime(context, *clock);
            const std::optional<QDateTime> chosen = co_await std::move(picking);
            // Cancelling the picker ends the step before any request is made, and the schedule
            // stays as it was.
            if (!chosen)
                co_return;
            due = chosen->toSecsSinceEpoch();
        }
        co_await repository->scheduleAction(scheduleId, action, due);
    };
    const bool done = co_await runBusy(std::move(step));
    if (!done || !self || !self->mounted())
        co_return false;
    // The server decides the new state of the message, so the rows are read again rather than
    // patched here.
    co_await self->load();
    co_return true;
}

} // namespace velmora
