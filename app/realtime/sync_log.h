#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class Clock;

// An error text fit for one diagnostics line: line breaks as blanks, and when longer than
// 120 characters its first 120 followed by "…".
QString shortErrorText(const QString &text);

// The bounded diagnostics ring of the chat sync engine: one-line records stamped
// "MM-dd HH:mm:ss " in local time, kept as a JSON array under "diag.sync_log" in the
// account's chat store, so the lines of earlier runs survive a restart behind a separator.
// Saves are serialised: one running save and at most one following it, however fast lines
// come. Nothing here ever throws to a writer. UI thread only.
//
//   SyncLog log;
//   socket.setLog(log.sink());
//   co_await log.load(database);
//   ...
//   co_await log.flush();
class SyncLog {
public:
    static constexpr int defaultLimit = 300;
    static constexpr const char *key = "diag.sync_log";
    static constexpr const char *restartSeparator = "— process restarted —";

    explicit SyncLog(Clock *clock = nullptr, int limit = defaultLimit);
    ~SyncLog();
    SyncLog(const SyncLog &) = delete;
    SyncLog &operator=(const SyncLog &) = delete;

    void add(const QString &record);
    // `add` as a plain function; it does nothing once this log is gone.
    std::function<void(const QString &)> sink() const;

    // Attaches the store; the first time, merges the stored lines in front of this run's.
    QCoro::Task<> load(std::shared_ptr<ChatDatabase> database);
    // Completes when every line added so far is saved.
    QCoro::Task<> flush();

    QStringList lines() const;

    struct State; // shared with saves still running after the log is gone

private:
    std::shared_ptr<State> m_state;
};

} // namespace velmora
