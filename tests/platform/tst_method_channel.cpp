/*
 * Plays both ends of a named method channel in one process, with a scripted recorder in the place
 * of the runner. A call goes from one end through the shared messenger to the handler set on the
 * opposite side under the same name, and the value or exception comes back through the caller's
 * task. Delivery takes a turn of the event loop, so a test has to run the task or poll before it
 * looks at the recorded calls. Later tests cover the messenger's lifetime and the maps that the
 * typed window and login callers send.
 */
#include "platform/browser_login.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "support/test_support.h"

#include <QTest>
#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The runner's end of a channel that records every call and answers from a script.
struct Recorder {
    // In order of arrival, and filled before the answer is worked out, so a call whose answer
    // throws is recorded too.
    QList<MethodCall> calls;
    std::function<QVariant(const MethodCall &)> answer = [](const MethodCall &) { return QVariant(); };

    // The handler keeps a pointer to this recorder, so the recorder must stay in place for as long
    // as calls can arrive. The script is looked up at each call, which lets a test change the
    // answer after the handler is installed.
    MethodHandler handler()
    {
        return [this](MethodCall call) -> QCoro::Task<QVariant> { return respond(std::move(call)); };
    }
    QCoro::Task<QVariant> respond(MethodCall call)
    {
        calls.append(call);
        co_return answer(call);
    }
};

// Runs the task to its end and gives the failure as text. Success gives a fixed text that none of
// the expected failures match, so a call that wrongly succeeds fails the comparison.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return channelErrorText(error);
    }
    return QStringLiteral("no failure");
}

} // namespace

class TestMethodChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliversInOrderOnTheNextTurn()
    {
        ChannelMessenger messenger;
        Recorder runner;
        MethodChannel runnerEnd(QStringLiteral("c"), &messenger, ChannelSide::Runner);
        runnerEnd.setMethodCallHandler(runner.handler());
        MethodChannel appEnd(QStringLiteral("c"), &messenger);

        runner.answer = [](const MethodCall &call) { return call.method + QLatin1Char('!'); };
        auto first = appEnd.invokeMethod(QStringLiteral("a"), 1);
        appEnd.send(QStringLiteral("b"));
        QVERIFY2(runner.calls.isEmpty(), "a call must not run inside the caller's stack");
        QCOMPARE(runTask(std::move(first)), QVariant(QStringLiteral("a!")));
        // send() gives no task to wait for, so the test polls until the second call has arrived.
        QTRY_COMPARE(runner.calls.size(), 2);
        QCOMPARE(runner.calls[0].arguments, QVariant(1));
        QCOMPARE(runner.calls[1].method, QStringLiteral("b"));

        // A call from the runner reaches the app's handler, not the runner's own.
        Recorder app;
        appEnd.setMethodCallHandler(app.handler());
        runnerEnd.send(QStringLiteral("available"));
        QTRY_COMPARE(app.calls.size(), 1);
        // Still two, so the runner's own call did not come back to its own handler.
        QCOMPARE(runner.calls.size(), 2);
    }

    void repliesAndFailures()
    {
        ChannelMessenger messenger;
        Recorder runner;
        MethodChannel runnerEnd(QStringLiteral("c"), &messenger, ChannelSide::Runner);
        MethodChannel appEnd(QStringLiteral("c"), &messenger);

        QVERIFY(failureOf(appEnd.invokeMethod(QStringLiteral("m"))).startsWith("MissingPluginException"));
        // A channel without a messenger fails in the same way as one with nobody listening, so
        // callers have one case to handle.
        QVERIFY(failureOf(MethodChannel(QStringLiteral("c"), nullptr).invokeMethod(QStringLiteral("m")))
                    .startsWith("MissingPluginException"));

        runnerEnd.setMethodCallHandler(runner.handler());
        runner.answer = [](const MethodCall &call) -> QVariant {
            if (call.method == QLatin1StringView("error"))
                throw PlatformException(QStringLiteral("ARGUMENT"), QStringLiteral("path is required"));
            if (call.method == QLatin1StringView("missing"))
                throw MissingPluginException(QStringLiteral("c"), call.method);
            // An ordinary exception reaches the caller as a PlatformException with the code
            // "error" and its own text as the message.
            if (call.method == QLatin1StringView("crash"))
                throw std::runtime_error("boom");
            // A QObject pointer is not a value the channel can carry, even when null, so here the
            // reply fails after the handler itself has succeeded. The QPoint further down tests
            // the same rule for arguments.
            if (call.method == QLatin1StringView("object"))
                return QVariant::fromValue(static_cast<QObject *>(nullptr));
            return QVariantMap{{QStringLiteral("port"), QVariant::fromValue(quint16(8080))},
                               {QStringLiteral("big"), QVariant::fromValue(qlonglong(5))},
                               {QStringLiteral("names"), QStringList{QStringLiteral("x")}}};
        };
        QCOMPARE(failureOf(appEnd.invokeMethod(QStringLiteral("error"))),
                 QStringLiteral("PlatformException(ARGUMENT, path is required)"));
        QVERIFY(failureOf(appEnd.invokeMethod(QStringLiteral("missing"))).startsWith("MissingPlugin"));
        QCOMPARE(failureOf(appEnd.invokeMethod(QStringLiteral("crash"))),
                 QStringLiteral("PlatformException(error, boom)"));
        QVERIFY(failureOf(appEnd.invokeMethod(QStringLiteral("object"))).contains("channel-value"));
        QVERIFY(failureOf(appEnd.invokeMethod(QStringLiteral("m"), QVariant::fromValue(QPoint(1, 2))))
                    .contains("channel-value"));

        // Values arrive as channel types: small integers as 32-bit ints, a 64-bit value
        // stays 64-bit, a string list becomes a list.
        const QVariantMap reply = runTask(appEnd.invokeMethod(QStringLiteral("ok"))).toMap();
        QCOMPARE(reply.value("port").typeId(), int(QMetaType::Int));
        QCOMPARE(reply.value("big").typeId(), int(QMetaType::LongLong));
        QCOMPARE(reply.value("names").typeId(), int(QMetaType::QVariantList));
    }

    void handlerLifetime()
    {
        auto messenger = std::make_unique<ChannelMessenger>();
        Recorder first, second;
        auto firstEnd =
            std::make_unique<MethodChannel>(QStringLiteral("c"), messenger.get(), ChannelSide::Runner);
        firstEnd->setMethodCallHandler(first.handler());
        MethodChannel secondEnd(QStringLiteral("c"), messenger.get(), ChannelSide::Runner);
        // Same name and side as the first end, so this handler takes the place of the first one.
        secondEnd.setMethodCallHandler(second.handler());
        // The first end going away does not take the second end's handler with it.
        firstEnd.reset();
        MethodChannel appEnd(QStringLiteral("c"), messenger.get());
        runTask(appEnd.invokeMethod(QStringLiteral("m")));
        QCOMPARE(second.calls.size(), 1);

        // A call pending when the engine's messenger goes away fails instead of hanging.
        auto pending = appEnd.invokeMethod(QStringLiteral("m"));
        // The call has been made but no turn of the loop has delivered it yet. The second end and
        // the app's end outlive the messenger here, so their destructors run after it is gone.
        messenger.reset();
        QVERIFY(failureOf(std::move(pending)).startsWith("MissingPluginException"));
        QCOMPARE(second.calls.size(), 1);
    }

    void messengerOfAnEngine()
    {
        QObject engine;
        ChannelMessenger *messenger = ChannelMessenger::forEngine(&engine);
        QVERIFY(messenger);
        QCOMPARE(ChannelMessenger::forEngine(&engine), messenger);
        ChannelMessenger::setMain(messenger);
        QCOMPARE(ChannelMessenger::main(), messenger);
        // Deleting the messenger must also clear the main pointer, or main() would go on returning
        // a deleted object.
        delete messenger;
        QCOMPARE(ChannelMessenger::main(), nullptr);
    }

    void typedCallersSendTheContractsMaps()
    {
        ChannelMessenger messenger;
        Recorder runner;
        MethodChannel windowEnd(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
        windowEnd.setMethodCallHandler(runner.handler());
        MethodChannel loginEnd(BrowserLogin::channelName(), &messenger, ChannelSide::Runner);
        // Both channels report to one recorder, so the indexes below follow the order of the calls
        // across the two.
        loginEnd.setMethodCallHandler(runner.handler());
        const WindowChannel window(&messenger);
        const BrowserLogin login(&messenger);

        runner.answer = [](const MethodCall &) { return QVariant(true); };
        QVERIFY(runTask(window.openUrl(QStringLiteral("https://example.test/"))));
        // Four bytes are one pixel, matching the size of 1 by 1.
        QVERIFY(runTask(window.setClipboardImage({}, QByteArray(4, 'x'), 1, 1)));
        QVERIFY(runTask(login.verifyPeer(49177, 50000)));
        runTask(window.enterCapture(-10, 0, 20, 30));
        runTask(window.setBadge(QByteArray(4, 'x'), 1, QStringLiteral("3")));
        runTask(window.clearBadge());
        runTask(window.thumbnail(QStringLiteral("/v.mp4")));

        QCOMPARE(runner.calls[0].method, QStringLiteral("openUrl"));
        QCOMPARE(runner.calls[0].arguments, QVariant(QStringLiteral("https://example.test/")));
        QVERIFY2(!runner.calls[1].arguments.toMap().contains("png"), "an empty PNG is left out");
        QCOMPARE(runner.calls[1].arguments.toMap().value("width"), QVariant(1));
        QCOMPARE(runner.calls[2].arguments,
                 QVariant(QVariantMap{{"local_port", 49177}, {"peer_port", 50000}}));
        QCOMPARE(runner.calls[3].arguments,
                 QVariant(QVariantMap{{"left", -10}, {"top", 0}, {"width", 20}, {"height", 30}}));
        QCOMPARE(runner.calls[4].arguments.toMap().value("size"), QVariant(1));
        QVERIFY(!runner.calls[5].arguments.isValid());
        // The caller gave only the path, and the size of 480 is added by the wrapper.
        QCOMPARE(runner.calls[6].arguments, QVariant(QVariantMap{{"path", "/v.mp4"}, {"size", 480}}));

        // Only the boolean true counts as true; only a text counts as a link.
        const QList<QVariant> notTrue{QVariant(), QVariant(1), QVariant(QStringLiteral("true")),
                                      QVariant(false)};
        for (const QVariant &answer : notTrue) {
            runner.answer = [answer](const MethodCall &) { return answer; };
            QVERIFY2(!runTask(window.canDial()), answer.typeName());
            // The text "true" is left out for take(), since any text counts as a link there. For
            // canDial() it must still count as false.
            QVERIFY(answer.typeId() == QMetaType::QString || runTask(login.take()).isEmpty());
        }
        runner.answer = [](const MethodCall &) { return QVariant(QStringLiteral("mireldovra://login/x")); };
        QCOMPARE(runTask(login.take()), QStringLiteral("mireldovra://login/x"));
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
