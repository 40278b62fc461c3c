#pragma once

// Sign-ins of a browser or a sibling program on this computer that the signed-in desktop
// account approves: at most one request at a time, watched while it is shown (dropped once
// it expires, the session changes or the service no longer lists it as waiting) and decided
// once the user has typed the six-digit code that the requesting side shows.

#include "core/json/json.h"
#include "core/state/providers.h"
#include "data/qr_login.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;

// The repository over the app's service client.
extern const Provider<std::shared_ptr<QrLoginRepository>> qrLoginRepositoryProvider;

// The six-digit matching code of a request's details; none when it has no such code.
std::optional<QString> matchingCode(const Json &details);
// Whether what the user typed (blanks ignored) is the request's matching code.
bool matchesCode(const Json &details, const QString &typed);

struct DesktopLoginRequest {
    QrLoginCode code;
    Json details = Json::object(); // the answer when it was taken; not refreshed
    qint64 generation = 0;         // the session generation when it was taken
    QString pendingDecision;       // "approve" or "reject" once started; kept after a failure
    std::exception_ptr error;      // the failure of the last decision
    bool deciding = false;
};

class DesktopLoginController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> isSignedIn;
        // Shows and focuses the main window.
        std::function<QCoro::Task<>()> reveal;
        std::function<qint64()> sessionGeneration;
        // Seconds by which the service's clock is ahead of the local one.
        std::function<qint64()> clockOffset;
    };

    DesktopLoginController(std::shared_ptr<QrLoginRepository> repository, Hooks hooks, Clock &clock,
                           QObject *parent = nullptr);
    ~DesktopLoginController() override;

    // Completes once the request is shown (the window revealed), or at once when the service
    // says it is approved already. Fails with ApiException "QR_LOGIN_BUSY" while another
    // request is shown or being taken, "API_SESSION_CHANGED" without a session,
    // "QR_LOGIN_INVALID" for a request that cannot be decided, or the service's failure.
    QCoro::Task<> handleCode(QrLoginCode code);
    // "approve" (only with the matching code typed) or "reject" for the shown request. After
    // a failed decision the same one may be retried, and rejecting is always offered.
    QCoro::Task<> decide(QString decision, QString typedCode = {});

    const DesktopLoginRequest *current() const { return m_current.get(); }
    bool isCurrent(const DesktopLoginRequest &request) const;
    // The service's present time in Unix seconds: the clock's second plus the offset.
    qint64 serverNow() const;
    int ticks() const { return m_ticks; }
    bool isDisposed() const { return m_disposed; }
    void dispose();

Q_SIGNALS:
    // The shown request appeared, went, or changed.
    void changed();

private:
    using RequestPtr = std::shared_ptr<DesktopLoginRequest>;
    void tick(const RequestPtr &request);
    QCoro::Task<> refresh();
    void dismiss(const RequestPtr &request);

    std::shared_ptr<QrLoginRepository> m_repository;
    Hooks m_hooks;
    Clock &m_clock;
    RequestPtr m_current;
    std::unique_ptr<ClockTimer> m_ticker;
    bool m_disposed = false;
    bool m_handling = false;
    bool m_refreshing = false;
    int m_ticks = 0;
};

} // namespace velmora
