/*
 * Checks which links are handed to the runner and what the caller gets when the runner cannot
 * help. Both sides share one messenger inside the test, so a handler plays the runner and no
 * browser opens. The handler has to be set before a link is opened, since a call without one
 * counts as a failure.
 */
#include "platform/external_link.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

class TestExternalLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only http and https links with a host and without user info reach the runner.
    void refusesBeforeAnyRunnerCall_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.cn/a?b=1" << true;
        QTest::newRow("http") << "http://example.cn" << true;
        for (const char *url : {"mailto:x", "https://u@h/", "https://u:p@h/", "javascript:1", "file:///etc/passwd",
                                "data:text/html,x", "about:blank", "blob:https://h/1", "content://x/y", "tel:110",
                                "https:///nohost", "ftp://h/"})
            QTest::newRow(url) << QString::fromLatin1(url) << false;
    }
    void refusesBeforeAnyRunnerCall()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        ChannelMessenger messenger;
        QStringList calls;
        MethodChannel runner(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
        // Says yes to everything, so a false answer can only come from the check made before the
        // call, and the empty call list confirms it.
        runner.setMethodCallHandler([&calls](MethodCall call) -> QCoro::Task<QVariant> {
            calls << call.method + QLatin1Char(' ') + call.arguments.toString();
            co_return true;
        });
        QCOMPARE(runTask(openExternalLink(QUrl(url), &messenger)), opened);
        QCOMPARE(calls, opened ? QStringList{QStringLiteral("openUrl ") + QUrl(url).toString(QUrl::FullyEncoded)}
                               : QStringList{});
    }

    void failuresAnswerFalse()
    {
        const QUrl link(QStringLiteral("https://example.cn"));
        ChannelMessenger messenger;
        // No runner at all, or one without the method.
        QCOMPARE(runTask(openExternalLink(link, &messenger)), false);
        QCOMPARE(runTask(openExternalLink(link, nullptr)), false);

        MethodChannel runner(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
        // The handler reads reply and refuse by reference, so the lines below change its behaviour
        // without setting it again.
        QVariant reply;
        bool refuse = true;
        runner.setMethodCallHandler([&](MethodCall) -> QCoro::Task<QVariant> {
            if (refuse)
                throw PlatformException(QStringLiteral("OPEN_FAILED"), QStringLiteral("no browser"));
            co_return reply;
        });
        // Must stand before the call that logs the warning; the test also fails if the message
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "Open link: PlatformException(OPEN_FAILED, no browser)");
        QCOMPARE(runTask(openExternalLink(link, &messenger)), false);
        refuse = false;
        QCOMPARE(runTask(openExternalLink(link, &messenger)), false); // no reply
        // This text would convert to true as a boolean, so the answer's type has to be checked as
        // well as its value.
        reply = QStringLiteral("true");
        QCOMPARE(runTask(openExternalLink(link, &messenger)), false); // not exactly true
    }
};

QTEST_GUILESS_MAIN(TestExternalLink)
#include "tst_external_link.moc"
