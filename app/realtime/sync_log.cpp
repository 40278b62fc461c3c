/*
 * Keeps a bounded list of stamped text lines in memory and mirrors it into a key-value store.
 * Adding a line appends it, marks the state dirty and asks for a save; a finished save starts the
 * next one if lines arrived while it ran. The state sits behind a shared pointer, so a running
 * save can outlast the log object. Until a load attaches the store, lines gather in memory and
 * saves end at once.
 */
#include "realtime/sync_log.h"

#include "core/format/format.h"
#include "core/json/json.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"

#include <QDateTime>
#include <optional>

namespace velmora {

namespace {

constexpr qsizetype kShortErrorLength = 120;

} // namespace

// CRLF is replaced first, so it yields one blank instead of two. A text of 121 code points comes
// back as its first 120 plus the ellipsis; one of exactly 120 is returned whole.
QString shortErrorText(const QString &text)
{
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Counted in characters, so a pair of surrogates is never split.
    const QList<uint> codePoints = flat.toUcs4();
    if (codePoints.size() <= kShortErrorLength)
        return flat;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), kShortErrorLength) +
           QStringLiteral("…");
}

struct SyncLog::State {
    Clock *clock = nullptr;
    int limit = defaultLimit;
    QStringList lines;
    std::shared_ptr<ChatDatabase> database;
    std::optional<SharedResult<>> saving;
    // Set when the lines differ from the last snapshot taken for writing.
    bool dirty = false;
    // Set before the first read starts, not after it.
    bool loaded = false;
};

namespace {

using LogState = std::shared_ptr<SyncLog::State>;

SharedResult<> save(const LogState &state);

QCoro::Task<> write(LogState state, SharedResult<> running)
{
    // Cleared before the snapshot is taken: a line added during the await sets it again and is
    // picked up by the test at the end. After a failed write it stays false, so flush cannot loop
    // on a broken store; the lines go out with the next record's save.
    state->dirty = false;
    Json array = Json::array();
    for (const QString &line : state->lines)
        array.push_back(line.toStdString());
    const QString text = compactJsonText(array);
    const std::shared_ptr<ChatDatabase> database = state->database;
    try {
        co_await database->putValueInBackground(QString::fromLatin1(SyncLog::key), text);
    } catch (...) {
        // Diagnostics never fail their writers.
    }
    // Reset before resolving, so a waiter that wakes up does not find the finished save still
    // listed as running.
    if (state->saving && *state->saving == running)
        state->saving.reset();
    running.resolve();
    if (state->dirty)
        save(state);
}

SharedResult<> save(const LogState &state)
{
    // Without a store the dirty flag stays set, and load saves the gathered lines later.
    if (!state->database || !state->dirty) {
        SharedResult<> done;
        done.resolve();
        return done;
    }
    // The lines added since the snapshot are covered by the follow-up save that write starts.
    if (state->saving)
        return *state->saving;
    SharedResult<> running;
    // Must be set before write is called, because write may finish before it returns and then
    // clears this field itself.
    state->saving = running;
    write(state, running);
    return running;
}

void append(SyncLog::State &state, const QString &record)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(state.clock->nowMs()).toLocalTime();
    const QDate d = at.date();
    const QTime t = at.time();
    state.lines.append(twoDigits(d.month()) + QLatin1Char('-') + twoDigits(d.day()) + QLatin1Char(' ') +
                       twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') +
                       twoDigits(t.second()) + QLatin1Char(' ') + record);
    // With a limit of 300, the 301st line pushes out the oldest one.
    while (state.lines.size() > state.limit)
        state.lines.removeFirst();
}

void addRecord(const LogState &state, const QString &record)
{
    append(*state, record);
    state->dirty = true;
    save(state);
}

} // namespace

SyncLog::SyncLog(Clock *clock, int limit) : m_state(std::make_shared<State>())
{
    m_state->clock = clock ? clock : &Clock::system();
    // A limit of 0 or less becomes 1; otherwise append would drop the line it had just added.
    m_state->limit = std::max(1, limit);
}

SyncLog::~SyncLog() = default;

void SyncLog::add(const QString &record)
{
    addRecord(m_state, record);
}

std::function<void(const QString &)> SyncLog::sink() const
{
    // Held weakly, so the function does not prolong the state's life.
    std::weak_ptr<State> weak = m_state;
    return [weak](const QString &record) {
        if (const LogState state = weak.lock())
            addRecord(state, record);
    };
}

QCoro::Task<> SyncLog::load(std::shared_ptr<ChatDatabase> database)
{
    // Keeps the state alive across the read, even if the log is destroyed meanwhile.
    const LogState state = m_state;
    if (state->loaded) {
        state->database = std::move(database);
        co_return;
    }
    state->loaded = true;
    QStringList stored;
    try {
        const std::optional<QString> value = co_await database->readValue(QString::fromLatin1(key));
        const Json parsed = value ? parseJson(*value) : Json::array();
        if (parsed.is_array()) {
            for (const Json &item : parsed) {
                if (item.is_string())
                    stored.append(toQString(item.get<std::string>()));
            }
        }
    } catch (...) {
        // An unreadable log starts afresh.
        stored.clear();
    }
    // Attached only now, so that lines added meanwhile cannot overwrite the stored ones
    // before they were read.
    state->database = std::move(database);
    if (!stored.isEmpty()) {
        // Leaves one place for the separator. With a limit of 300 and 300 stored lines, 299 stay
        // and the separator makes 300; five lines of this run then push out the five oldest.
        const qsizetype keep = state->limit - 1;
        if (stored.size() > keep)
            stored = stored.mid(stored.size() - keep);
        stored.append(QString::fromUtf8(restartSeparator));
        state->lines = stored + state->lines;
        while (state->lines.size() > state->limit)
            state->lines.removeFirst();
    }
    if (!state->lines.isEmpty()) {
        state->dirty = true;
        save(state);
    }
}

QCoro::Task<> SyncLog::flush()
{
    const LogState state = m_state;
    // A running save may have taken its snapshot before the latest lines, so the loop goes on
    // until nothing is dirty and no save runs.
    while (state->database && (state->dirty || state->saving)) {
        const SharedResult<> running = state->saving ? *state->saving : save(state);
        co_await running;
    }
}

QStringList SyncLog::lines() const
{
    return m_state->lines;
}

} // namespace velmora
