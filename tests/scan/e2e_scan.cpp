// The scan page on the whole client against the in-process fake service, the host answering
// "prepareScanner" as the runner does: offscreen there is no camera, so the album reads each
// code. A foreign https code is opened outside and leaves the page; plain text shows the
// result page in place of the scan page, which copies it, and back leads past the scan page.
// (Redeem links are https only and this fake speaks http: their flow is tested on the state.)
// Pictures go to screenshots/scan/.
#include "platform/method_channel.h"
#include "support/quick_items.h"
#include "ui/qr_code.h"
#include "ui/support/road.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <functional>

using namespace velmora;

class ScanRoad : public QObject, public test::Road {
    Q_OBJECT

    ChannelMessenger messenger;
    std::unique_ptr<MethodChannel> host;

public:
    ScanRoad() : Road(QStringLiteral("scan")) {}

private:
    // A picture of the text's QR code, as a phone photo of it would be saved.
    QString codePicture(const QString &name, const QString &text)
    {
        const QrModules m = encodeQr(text);
        const int module = 8;
        QImage image((m.size + 8) * module, (m.size + 8) * module, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        for (int y = 0; y < m.size; ++y)
            for (int x = 0; x < m.size; ++x)
                if (m.at(x, y))
                    p.fillRect((x + 4) * module, (y + 4) * module, module, module, Qt::black);
        p.end();
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        image.save(path);
        return path;
    }
    void openScan()
    {
        push(QStringLiteral("scan"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("scanReady")), 10000);
        // No camera offscreen: its error in its place, the album still there.
        QTRY_VERIFY(shown(QStringLiteral("scanCameraError")));
        QVERIFY(shown(QStringLiteral("scanAlbum")));
    }
    void pick(const QString &path)
    {
        invoke(QStringLiteral("scanAlbum"), "tapped");
        (void)test::answerSaveDialog(window.get(), path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ChannelMessenger::setMain(&messenger);
        host = std::make_unique<MethodChannel>(QStringLiteral("velmora/background"), &messenger, ChannelSide::Runner);
        host->setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(true); });
        QVERIFY(start());
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
    }

    // The album's code on a machine without a camera; back from the page the code opened
    // leads to what lay under the scan page.
    void cameraErrorKeepsTheAlbum()
    {
        openScan();
        shoot(QStringLiteral("camera-error"));
        click(QStringLiteral("scanClose"));
        QTRY_VERIFY(!shown(QStringLiteral("scanPage")));
    }

    void outsidePageStays()
    {
        openScan();
        pick(codePicture(QStringLiteral("outside"), QStringLiteral("https://shop.example/a")));
        // Opened outside (here no browser answers, so its toast), and the page stays, reading no more.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("toast")), 10000);
        QVERIFY(shown(QStringLiteral("scanPage")));
        invoke(QStringLiteral("scanAlbum"), "tapped");
        QTest::qWait(300);
        QVERIFY(!test::findObject(window.get(), QStringLiteral("fileChooser")));
        click(QStringLiteral("scanClose"));
        QTRY_VERIFY(!shown(QStringLiteral("scanPage")));
    }

    void plainTextResult()
    {
        openScan();
        pick(codePicture(QStringLiteral("text"), QStringLiteral("栖木花园 3 号楼 <b>门禁</b>")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("scanResultPage")), 10000);
        QCOMPARE(find(QStringLiteral("scanResultText"))->property("text").toString(),
                 QStringLiteral("栖木花园 3 号楼 <b>门禁</b>"));
        QVERIFY(!shown(QStringLiteral("scanResultOpen")));
        shoot(QStringLiteral("result"));
        click(QStringLiteral("scanResultCopy"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("栖木花园 3 号楼 <b>门禁</b>"));
        QQuickItem *result = find(QStringLiteral("scanResultPage"));
        QQuickItem *resultBack = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("appBarBack"))
                resultBack = item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(result);
        QVERIFY(resultBack);
        QVERIFY(QMetaObject::invokeMethod(resultBack, "clicked"));
        QTRY_VERIFY(!shown(QStringLiteral("scanResultPage")));
        QVERIFY(!shown(QStringLiteral("scanPage")));
    }

    void cleanupTestCase()
    {
        close();
        host.reset();
        ChannelMessenger::setMain(nullptr);
    }
};

QTEST_MAIN(ScanRoad)
#include "e2e_scan.moc"
