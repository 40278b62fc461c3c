// The scan page on the whole client against the in-process fake service, the host answering
// "prepareScanner" as the runner does: offscreen there is no camera, so the album reads each
// code. A QR of a customer's redeem link opens the redeem page in place of the scan page and
// redeems the order; a foreign https code is opened outside and leaves the page; plain text
// shows the result page, which copies it. Pictures go to screenshots/scan/.
#include "handlers_shop.h"
#include "platform/method_channel.h"
#include "support/quick_items.h"
#include "ui/qr_code.h"
#include "ui/support/road.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace velmora;

class ScanRoad : public QObject, public test::Road {
    Q_OBJECT

    ChannelMessenger messenger;
    std::unique_ptr<MethodChannel> host;

public:
    ScanRoad() : Road(QStringLiteral("scan")) {}

private:
    fake::FakeShop &shops() { return fake::FakeShop::of(*f.service); }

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
        shops().installDemo();
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
    }

    void redeemsAnOrder()
    {
        const auto order = std::find_if(shops().orders.begin(), shops().orders.end(), [](const auto &o) {
            return !o.redeemCode.isEmpty() && o.status == QLatin1String("to_redeem");
        });
        QVERIFY(order != shops().orders.end());
        const std::int64_t id = order->id;
        const QString link = f.service->baseUrl().toString(QUrl::RemovePath | QUrl::StripTrailingSlash) +
                             QStringLiteral("/qel_service_store/redeem/scan#") + order->redeemCode;
        openScan();
        shoot(QStringLiteral("camera-error"));
        pick(codePicture(QStringLiteral("redeem"), link));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shopRedeemConfirm")), 10000);
        QVERIFY(!shown(QStringLiteral("scanPage")));
        shoot(QStringLiteral("redeem"));
        click(QStringLiteral("shopRedeemConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(std::find_if(shops().orders.begin(), shops().orders.end(), [id](const auto &o) {
                                     return o.id == id && o.status != QLatin1String("to_redeem");
                                 }) != shops().orders.end(),
                                 10000);
        shoot(QStringLiteral("redeemed"));
        // Back leads to what lay under the scan page.
        back();
        QTRY_VERIFY(!shown(QStringLiteral("shopRedeemPage")));
        QVERIFY(!shown(QStringLiteral("scanPage")));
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
        back();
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
