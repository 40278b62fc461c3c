/*
 * Drives DesktopLoginController through the life of a QR login request: a code is inspected,
 * shown, asked about again every third second, and approved, rejected or dropped. Rig connects the
 * controller to a scripted repository, a fake clock and hooks that read Rig's plain fields, so a
 * test changes the session just by assigning to them. Answers have to be queued before the call
 * that consumes them ends, since an empty queue counts as a network failure. A Gate holds answers
 * back when a test needs to act while a call is in flight.
 */
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "state/desktop_login.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <deque>
#include <qcoro/qcorosignal.h>

using namespace velmora;

namespace {

// The two codes differ in both fields, so the controller can't mistake one for the other.
const QrLoginCode kCode{QStringLiteral("0123456789abcdef0123456789abcdef"), QString(64, QLatin1Char('a'))};
const QrLoginCode kOther{QStringLiteral("fedcba9876543210fedcba9876543210"), QString(64, QLatin1Char('b'))};

// Held answers are released by the test.
class Gate : public QObject {
    Q_OBJECT
public:
    // Remembers the release. A call made after it must not wait for a signal that has already been
    // sent.
    bool open = false;
    void release()
    {
        // Set before the signal, so that a coroutine resumed by opened() already finds the gate
        // open if it asks again.
        open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Answers scripted in order; an answer is a JSON object or, with "throw", the failure code.
class ScriptedRepository final : public QrLoginRepository {
public:
    // The members are mutable because the interface's methods are const. A call is noted before
    // its answer is awaited, so held and failed calls are listed too.
    mutable QStringList calls; // "inspect" or the decision
    mutable std::deque<Json> inspections;
    mutable std::deque<Json> decisions;
    // Not owned; null lets answers through at once. It is looked at only when a call starts, so
    // clearing it affects later calls and not one already waiting.
    Gate *hold = nullptr;

    QCoro::Task<Json> inspect(QrLoginCode) const override
    {
        calls << QStringLiteral("inspect");
        co_return co_await answer(inspections);
    }
    QCoro::Task<Json> decide(QrLoginCode, QString decision) const override
    {
        calls << decision;
        co_return co_await answer(decisions);
    }

private:
    // Waits for the gate first and reads the queue afterwards, so an answer may still be queued
    // while the call is held.
    QCoro::Task<Json> answer(std::deque<Json> &queue) const
    {
        if (hold && !hold->open)
            co_await qCoro(hold, &Gate::opened);
        // A test scripts a network failure by queuing nothing.
        if (queue.empty())
            throw ApiException(QStringLiteral("API_NETWORK_FAILED"));
        // Copied, because pop_front() destroys the element that front() refers to.
        const Json next = queue.front();
        queue.pop_front();
        // The value under "throw" becomes the exception's code: {"throw":
        // "QR_LOGIN_SOURCE_INVALID"} fails with exactly that code.
        if (next.contains("throw"))
            throw ApiException(QString::fromStdString(next["throw"].get<std::string>()), QStringLiteral("x"));
        co_return next;
    }
};

// Success is done with an empty error. Both have to be checked, as an unfinished call has an empty
// error as well.
struct Outcome {
    bool done = false;
    QString error; // the failure's code
};

// Turns the end of a task into plain fields. The coroutine shares ownership of the outcome, so it
// can still write to it after the caller has let go.
QCoro::Task<> track(std::shared_ptr<Outcome> outcome, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const ApiException &e) {
        outcome->error = e.code();
    } catch (...) {
        // Other exceptions are recorded as "?", so they can't pass for success.
        outcome->error = QStringLiteral("?");
    }
    outcome->done = true;
}

// The hooks capture this, so a Rig must stay where it was built. The controller is declared last
// and therefore destroyed first, while the clock and the fields its hooks read still exist.
struct Rig {
    FakeClock clock;
    std::shared_ptr<ScriptedRepository> repository = std::make_shared<ScriptedRepository>();
    bool signedIn = true;
    // Raising this stands for a replaced session while the user still counts as signed in.
    qint64 generation = 1;
    qint64 offset = 30; // the service runs 30 s ahead
    int reveals = 0;
    std::unique_ptr<DesktopLoginController> controller;

    Rig()
    {
        DesktopLoginController::Hooks hooks;
        hooks.isSignedIn = [this] { return signedIn; };
        // Only counts, and finishes without suspending, so revealing never delays a test.
        hooks.reveal = [this]() -> QCoro::Task<> {
            ++reveals;
            co_return;
        };
        hooks.sessionGeneration = [this] { return generation; };
        hooks.clockOffset = [this] { return offset; };
        controller = std::make_unique<DesktopLoginController>(repository, std::move(hooks), clock);
    }
    // Expiry times are in the service's time. With the local clock at 1000 this gives 1030, and a
    // lifetime of 60 expires at 1090; a controller that ignored the offset would keep the request
    // 30 s too long.
    qint64 serverNow() const { return clock.nowSeconds() + offset; }
    // The default is a request that can be shown. The code is Json rather than a string so that a
    // test can pass null, and the expiry counts from the moment of the call.
    Json waiting(qint64 lifetime = 60, Json code = "123456") const
    {
        return Json{{"state", "scanned"}, {"device_name", "Chrome"}, {"ip", "203.0.113.7"},
                    {"code", code}, {"expires_at", serverNow() + lifetime}};
    }
    std::shared_ptr<Outcome> handle(const QrLoginCode &code = kCode)
    {
        auto outcome = std::make_shared<Outcome>();
        (void)track(outcome, controller->handleCode(code));
        // One pass of the event loop lets an unheld inspection finish. A held one comes back with
        // done still false.
        QCoreApplication::processEvents();
        return outcome;
    }
    // Shows a waiting request.
    void show(qint64 lifetime = 60, Json code = "123456")
    {
        // A QVERIFY that fails in here marks the test as failed but returns only from this helper;
        // the calling slot goes on.
        repository->inspections.push_back(waiting(lifetime, std::move(code)));
        QVERIFY(handle()->done);
        QVERIFY(controller->current());
    }
    void decide(const QString &decision, const QString &typed = {})
    {
        test::runTask(controller->decide(decision, typed));
    }
    void tick(int seconds = 1)
    {
        // Time moves first, then the event loop runs whatever the timers have woken.
        clock.advance(std::chrono::seconds(seconds));
        QCoreApplication::processEvents();
    }
};

} // namespace

// Each _data slot feeds rows to the slot of the same name, which runs once per row. Every run
// builds its own Rig, so no request or queued answer carries over.
class TestDesktopLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the first inspection decides.
    void takingARequest_data()
    {
        // The answer column is a keyword that the test turns into a reply, not the reply itself.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("shown");
        QTest::newRow("waiting") << "scanned" << "" << true;
        // Already approved is not a failure: the call ends without an error, but there is nothing
        // left to show.
        QTest::newRow("approved already") << "approved" << "" << false;
        QTest::newRow("rejected") << "rejected" << "QR_LOGIN_INVALID" << false;
        QTest::newRow("unknown state") << "expired" << "QR_LOGIN_INVALID" << false;
        // The boundary case: a request expiring exactly at the service's present second is already
        // expired, though the local clock is 30 s behind that.
        QTest::newRow("expires at the service's now") << "now" << "QR_LOGIN_INVALID" << false;
        QTest::newRow("expiry as text") << "text-expiry" << "QR_LOGIN_INVALID" << false;
        QTest::newRow("no expiry") << "no-expiry" << "QR_LOGIN_INVALID" << false;
        QTest::newRow("session replaced meanwhile") << "new-session" << "QR_LOGIN_INVALID" << false;
        QTest::newRow("service refuses") << "refused" << "QR_LOGIN_SOURCE_INVALID" << false;
    }
    void takingARequest()
    {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        QFETCH(bool, shown);
        Rig rig;
        // Starts from a valid reply and changes one thing, so a refusal can only come from that
        // change.
        Json details = rig.waiting();
        if (answer == QLatin1String("approved") || answer == QLatin1String("rejected") ||
            answer == QLatin1String("expired"))
            details["state"] = answer.toStdString();
        else if (answer == QLatin1String("now"))
            details["expires_at"] = rig.serverNow();
        else if (answer == QLatin1String("text-expiry"))
            details["expires_at"] = std::to_string(rig.serverNow() + 60);
        else if (answer == QLatin1String("no-expiry"))
            details.erase("expires_at");
        else if (answer == QLatin1String("refused"))
            details = Json{{"throw", "QR_LOGIN_SOURCE_INVALID"}};
        rig.repository->inspections.push_back(details);
        Gate gate;
        if (answer == QLatin1String("new-session"))
            rig.repository->hold = &gate;
        const auto outcome = rig.handle();
        if (answer == QLatin1String("new-session")) {
            // The generation changes while the inspection is held, so a valid answer arrives for a
            // session that no longer exists.
            ++rig.generation;
            gate.release();
            QCoreApplication::processEvents();
        }
        QVERIFY(outcome->done);
        QCOMPARE(outcome->error, error);
        QCOMPARE(rig.controller->current() != nullptr, shown);
        // The window comes forward only for a request that is really shown.
        QCOMPARE(rig.reveals, shown ? 1 : 0);
        // Whatever the outcome, the next code is taken.
        if (!shown) {
            rig.repository->hold = nullptr;
            rig.repository->inspections.push_back(rig.waiting());
            // A leftover busy mark would answer QR_LOGIN_BUSY here. In the replaced-session row
            // this code is taken under the new generation.
            QCOMPARE(rig.handle(kOther)->error, QString());
        }
    }

    void theShownCodeOnlyBringsTheWindowForward()
    {
        Rig rig;
        rig.show();
        QCOMPARE(rig.handle()->error, QString());
        QCOMPARE(rig.repository->calls, QStringList{"inspect"});
        // One reveal comes from show() and one from the repeated code, which causes no second
        // inspection.
        QCOMPARE(rig.reveals, 2);
    }

    void anotherCodeMeanwhileIsBusy_data()
    {
        QTest::addColumn<bool>("whileTaking");
        QTest::newRow("while the first is being taken") << true;
        QTest::newRow("while one is shown") << false;
    }
    void anotherCodeMeanwhileIsBusy()
    {
        QFETCH(bool, whileTaking);
        Rig rig;
        Gate gate;
        rig.repository->inspections.push_back(rig.waiting());
        if (whileTaking)
            rig.repository->hold = &gate;
        const auto first = rig.handle();
        QCOMPARE(first->done, !whileTaking);
        // The second code is turned away before the repository is asked, which is why calls holds
        // a single inspect at the end.
        QCOMPARE(rig.handle(kOther)->error, QStringLiteral("QR_LOGIN_BUSY"));
        // In the row without a hold nothing waits on the gate, so opening it changes nothing and
        // both rows can share these steps.
        gate.release();
        QCoreApplication::processEvents();
        QVERIFY(first->done && first->error.isEmpty());
        QCOMPARE(rig.controller->current()->code.id, kCode.id);
        QCOMPARE(rig.repository->calls, QStringList{"inspect"});
    }

    void withoutASessionNothingIsAsked()
    {
        Rig rig;
        rig.signedIn = false;
        QCOMPARE(rig.handle()->error, QStringLiteral("API_SESSION_CHANGED"));
        // The session is checked before the service is contacted.
        QVERIFY(rig.repository->calls.isEmpty());
    }

    // The tick drops a request that is no longer current within a second.
    void droppedWithinATick_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("signed out") << "sign-out";
        QTest::newRow("new session") << "generation";
        QTest::newRow("expired") << "expiry";
    }
    void droppedWithinATick()
    {
        QFETCH(QString, change);
        Rig rig;
        // With one second to live, the single tick below reaches the expiry exactly. The other
        // rows get 60 s, so expiry can't be what drops them.
        rig.show(change == QLatin1String("expiry") ? 1 : 60);
        // Created after show(), so it counts only the notification for the drop.
        QSignalSpy changed(rig.controller.get(), &DesktopLoginController::changed);
        if (change == QLatin1String("sign-out"))
            rig.signedIn = false;
        else if (change == QLatin1String("generation"))
            ++rig.generation;
        rig.tick();
        QVERIFY(!rig.controller->current());
        QCOMPARE(changed.count(), 1);
        // The timer has to end with the request; one left behind would keep ticking with nothing
        // to watch.
        QCOMPARE(rig.clock.pendingTimers(), 0);
    }

    // Every third second the service is asked again; what it says keeps or drops the request.
    void refreshes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("still waiting") << "scanned" << true;
        QTest::newRow("approved") << "approved" << true;
        QTest::newRow("rejected") << "rejected" << false;
        // A network failure says nothing about the request itself, so it stays. The refusals below
        // it do end it.
        QTest::newRow("network failure") << "API_NETWORK_FAILED" << true;
        QTest::newRow("source refused") << "QR_LOGIN_SOURCE_INVALID" << false;
        QTest::newRow("request gone") << "QR_LOGIN_INVALID" << false;
        QTest::newRow("session refused") << "AUTH_TOKEN_INVALID" << false;
    }
    void refreshes()
    {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        Rig rig;
        rig.show();
        Json next = rig.waiting();
        // A row with an underscore is an error code and gets thrown; one without, such as
        // "rejected", replaces the state in a valid reply.
        if (answer.startsWith(QLatin1String("API_")) || answer.contains(QLatin1Char('_')))
            next = Json{{"throw", answer.toStdString()}};
        else
            next["state"] = answer.toStdString();
        rig.repository->inspections.push_back(next);
        rig.tick(2);
        // The one call is the inspection from show(). Two seconds are too early for another, and
        // the third brings it.
        QCOMPARE(rig.repository->calls.size(), 1);
        rig.tick();
        QCOMPARE(rig.repository->calls.size(), 2);
        QCOMPARE(rig.controller->current() != nullptr, kept);
    }

    // Allow needs the code the requesting side shows; without one only Reject is possible.
    void approvalNeedsTheMatchingCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("typed right") << "123456" << "123456" << true;
        // Blanks in the typed code are ignored, so "123 456" matches "123456".
        QTest::newRow("typed with blanks") << "123456" << "123 456" << true;
        QTest::newRow("mistyped") << "123456" << "123465" << false;
        QTest::newRow("nothing typed") << "123456" << "" << false;
        // Typed and requested code are both empty here, and that must not count as a match.
        QTest::newRow("request without a code") << "" << "" << false;
        // What is typed equals the code, yet approval is refused because the code is not six
        // digits.
        QTest::newRow("code not six digits") << "12345a" << "12345a" << false;
    }
    void approvalNeedsTheMatchingCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        Rig rig;
        // An empty code in the row is sent as JSON null.
        rig.show(60, code.isEmpty() ? Json(nullptr) : Json(code.toStdString()));
        rig.repository->decisions.push_back(Json{{"state", "approved"}});
        rig.decide(QStringLiteral("approve"), typed);
        QCOMPARE(rig.repository->calls.contains(QStringLiteral("approve")), sent);
        QCOMPARE(rig.controller->current() == nullptr, sent);
        if (!sent) {
            // Assigned rather than appended: the unused "approved" is still at the front of the
            // queue and would otherwise answer the rejection.
            rig.repository->decisions = {Json{{"state", "rejected"}}};
            rig.decide(QStringLiteral("reject"));
            QVERIFY(!rig.controller->current());
        }
    }

    void approvalAnsweredRejectedStaysForTheRetry()
    {
        Rig rig;
        rig.show();
        rig.repository->decisions.push_back(Json{{"state", "rejected"}});
        rig.decide(QStringLiteral("approve"), QStringLiteral("123456"));
        const DesktopLoginRequest *shown = rig.controller->current();
        // The service's answer contradicts the approval, so the request stays with an error,
        // remembers "approve" and is free for another try.
        QVERIFY(shown && shown->error);
        QCOMPARE(shown->pendingDecision, QStringLiteral("approve"));
        QVERIFY(!shown->deciding);
        try {
            std::rethrow_exception(shown->error);
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("QR_LOGIN_INVALID"));
            QCOMPARE(e.message(), QStringLiteral("本次登录请求已失效"));
        }
        // The next refresh finds it rejected and closes it.
        Json rejected = rig.waiting();
        rejected["state"] = "rejected";
        rig.repository->inspections.push_back(rejected);
        // Three seconds reach the next refresh. The shown pointer is not used after this, because
        // the request is gone.
        rig.tick(3);
        QVERIFY(!rig.controller->current());
    }

    void afterAFailedApprovalRejectingStaysPossible()
    {
        Rig rig;
        rig.show();
        rig.decide(QStringLiteral("approve"), QStringLiteral("123456")); // no answer: a network failure
        QVERIFY(rig.controller->current()->error);
        rig.repository->decisions.push_back(Json{{"state", "rejected"}});
        // A failed approval does not bind the user to approving: the opposite decision is still
        // sent.
        rig.decide(QStringLiteral("reject"));
        QCOMPARE(rig.repository->calls, (QStringList{"inspect", "approve", "reject"}));
        QVERIFY(!rig.controller->current());
    }

    void afterAFailedRejectionOnlyRejectingIsRetried()
    {
        Rig rig;
        rig.show();
        rig.decide(QStringLiteral("reject"));
        // The typed code is right, but the earlier rejection may already have reached the service,
        // so approve is not sent and "reject" stays pending.
        rig.decide(QStringLiteral("approve"), QStringLiteral("123456"));
        QCOMPARE(rig.repository->calls, (QStringList{"inspect", "reject"}));
        QCOMPARE(rig.controller->current()->pendingDecision, QStringLiteral("reject"));
    }

    void noRefreshWhileDeciding()
    {
        Rig rig;
        rig.show();
        Gate gate;
        // Set only after show(), whose own inspection must not be held.
        rig.repository->hold = &gate;
        rig.repository->decisions.push_back(Json{{"state", "approved"}});
        // Started through track() because the decision can't finish until the gate opens further
        // down.
        auto outcome = std::make_shared<Outcome>();
        (void)track(outcome, rig.controller->decide(QStringLiteral("approve"), QStringLiteral("123456")));
        QVERIFY(rig.controller->current()->deciding);
        // Six seconds would cover two refreshes; the calls below show that neither took place.
        rig.tick(6);
        QCOMPARE(rig.repository->calls, (QStringList{"inspect", "approve"}));
        gate.release();
        QCoreApplication::processEvents();
        QVERIFY(outcome->done && !rig.controller->current());
    }
};

QTEST_GUILESS_MAIN(TestDesktopLogin)
#include "tst_desktop_login.moc"
