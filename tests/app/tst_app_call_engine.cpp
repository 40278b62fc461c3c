// The app library keeps GStreamer and libnice out of start-up: its calls load their media
// engine, a module, on the engine's first use.
#include "calls/call_engine.h"
#include "support/call_engine_libraries.h"

#include <QTest>

using namespace velmora;

class TestAppCallEngine : public QObject {
    Q_OBJECT
private slots:
    void theEngineComesWithItsFirstUse()
    {
        QVERIFY(!test::callEngineLibrariesLoaded());
        const PeerConnectionFactory connections = gstPeerConnections();
        WebRtcCallMedia media;
        QVERIFY(!test::callEngineLibrariesLoaded());

        QString error;
        const CallEngineModule *engine = callEngine(&error);
        QVERIFY2(engine, qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(engine->openMedia && engine->captureScreen && engine->peerConnection && engine->receivedMedia);
        QCOMPARE(callEngine(), engine);
        QVERIFY(test::callEngineLibrariesLoaded());
    }
};

QTEST_GUILESS_MAIN(TestAppCallEngine)
#include "tst_app_call_engine.moc"
