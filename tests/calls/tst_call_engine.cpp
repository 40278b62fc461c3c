// The media engine of calls is a module that links the app library. A program holding the
// calls itself (as this one does, linked against the static libraries) cannot load it: its
// calls fail as with missing devices, without GStreamer ever coming into the process.
#include "calls/call_engine.h"
#include "fake_call_media.h"
#include "state/media_module.h"
#include "support/call_engine_libraries.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

class TestCallEngine : public QObject {
    Q_OBJECT
private slots:
    void aProgramWithItsOwnCallsRefusesTheEngineOnce()
    {
        QVERIFY(!callEngineLibrariesLoaded());
        // Making a factory or the media is no use of the engine yet.
        const PeerConnectionFactory connections = gstPeerConnections();
        WebRtcCallMedia media;

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The call engine cannot be loaded: .*app library")));
        QString error;
        QCOMPARE(callEngine(&error), nullptr);
        QVERIFY2(error.contains(QLatin1String("app library")), qPrintable(error));
        // The failure is logged once, not on every call.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("call engine")));

        try {
            runTask(media.open(true));
            QFAIL("the media opened without an engine");
        } catch (const MediaUnavailable &e) {
            QCOMPARE(e.reason(), QStringLiteral("missing"));
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(media.captureScreen(15, std::nullopt)));
        try {
            (void)connections(Json::object());
            QFAIL("a peer connection was made without an engine");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("NotFoundError")), e.what());
        }
        const FakeScreenTrack track;
        QCOMPARE(receivedMedia(track).count, quint64(0));
        QVERIFY(!callEngineLibrariesLoaded());
    }

    void aModuleThatCannotBeLoadedSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("named");
        QTest::newRow("missing module") << QStringLiteral("velmora_no_such_module") << QByteArray(kMediaModuleEntry)
                                        << QStringLiteral("velmora_no_such_module");
        QTest::newRow("missing entry") << QStringLiteral("velmora_media") << QByteArray("velmoraNoSuchEntry")
                                       << QStringLiteral("velmoraNoSuchEntry");
    }
    void aModuleThatCannotBeLoadedSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, entry);
        QFETCH(QString, named);
        QString error;
        QCOMPARE(loadModule(name, entry.constData(), &error), nullptr);
        QVERIFY2(error.contains(named), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestCallEngine)
#include "tst_call_engine.moc"
