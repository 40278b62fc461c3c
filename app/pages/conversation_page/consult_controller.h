#pragma once

// The consult of a business room: whether the user can answer now (re-checked every 30 s so
// the end of the operator's reply window is noticed without any other event), the command
// waiting for confirmation, and its last error.

#include "core/json/json.h"
#include "data/application_command.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;
struct Room;

class ConsultController : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<QCoro::Task<Json>(ApplicationCommand)>;
    using ErrorSink = std::function<void(std::exception_ptr)>;
    static constexpr std::chrono::seconds kRecheck{30};

    // `run` sends a command; `toast` shows an error the wait bar cannot show.
    ConsultController(Clock &clock, Runner run, ErrorSink toast, QObject *parent = nullptr);
    ~ConsultController() override;

    // The room as the directory has it now; a business room starts the 30-second re-check.
    void setRoom(const Room *room);
    bool isBusiness() const { return m_business; }
    bool canReply() const;
    // The wait bar replaces the composer.
    bool waitBarShown() const { return m_business && !canReply(); }
    bool busy() const { return m_busy; }
    const std::optional<ApplicationCommand> &pending() const { return m_pending; }
    std::exception_ptr error() const { return m_error; }

    // Starts ("consult") or ends ("close_consult") a consult. A pending command of the same
    // action is sent again unchanged, with its request key; another action replaces it.
    QCoro::Task<> act(QString action);

signals:
    // Any of the above may have changed (also on each re-check tick).
    void changed();

private:
    static QCoro::Task<> send(QPointer<ConsultController> self, ApplicationCommand command);

    Clock &m_clock;
    Runner m_run;
    ErrorSink m_toast;
    std::unique_ptr<ClockTimer> m_recheck;
    bool m_business = false;
    qint64 m_roomId = 0;
    qint64 m_epoch = 0;
    Json m_businessMap = Json::object();
    bool m_busy = false;
    std::optional<ApplicationCommand> m_pending;
    std::exception_ptr m_error;
};

} // namespace velmora
