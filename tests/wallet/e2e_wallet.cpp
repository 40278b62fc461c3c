// The wallet on the whole client, offscreen against the in-process fake service: linxiao opens
// 钱包 from the "me" page, 人民币 and its 明细 across months; tops up 50 by WeChat Pay, sees the
// QR card (saved and shared as a picture), the service's test control pays the order and a poll shows "已入账" with the
// balance up 50; withdraws 100 with a wrong pay password, 重试, and sees it sent; the
// withdrawal records show it 审核中 and 撤回 returns the money. Writes a picture of each step to
// screenshots/wallet/ in the build folder.

#include "core/format/money.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_tls.h"
#include "handlers_errand.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/test_paths.h"
#include "ui/ui_bridge.h"
#include "ui/wallet/pin_entry.h"

#include <QFileInfo>
#include <QImage>
#include <QSslConfiguration>
#include <QtMath>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// The slots run in declaration order and share one signed-in client, so page and money carry over.
// walletAndLedger ends on the balance page with ¥1288.50, topUpByQrCode raises that to ¥1338.50,
// withdrawWithARetry freezes part of it, and withdrawalRecordsAndCancel releases that part again.
// Leaving out or moving a slot changes the amounts and the open page that the later ones expect.
class WalletRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    // Declared after the fixture and before the window, so that destruction in reverse order takes
    // the window first, then the engine, then the fixture.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    // Account id under which wallet() finds linxiao's record in the fake service.
    QString user;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::tapSettled(window.get(), name); }
    // Emits the button's signal directly, so it does not depend on the button lying inside the
    // visible part of the page.
    void press(const QString &name) { QVERIFY(QMetaObject::invokeMethod(find(name), "pressed")); }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(400);
        // The leading w keeps these pictures apart from the plainly numbered ones that the pay and
        // identity test writes to the same folder: the first here is w1-wallet-home.
        test::saveScreenshot(window->grabWindow(), QStringLiteral("wallet"),
                             QStringLiteral("w%1-").arg(++shots) + name);
    }
    // A field reports an edit as typing does.
    void edit(const QString &name, const QString &text)
    {
        QObject *field = test::findItem(window.get(), name);
        // Climbs from the named item to the nearest parent that declares edited(QString), since
        // the name may sit on an inner part of the field.
        while (field && field->metaObject()->indexOfSignal("edited(QString)") < 0)
            field = field->parent();
        QVERIFY2(field, qPrintable(name));
        QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text)));
    }
    void tapPin(const QString &digits)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("numberPad")), 5000);
        // The pad can appear while its page or sheet is still moving, also after a retry, so it
        // gets a moment before the digits arrive.
        QTest::qWait(300);
        auto *pin = find(QStringLiteral("numberPad"))->property("controller").value<PinController *>();
        QVERIFY(pin);
        // Each digit goes in as its own one-character string, the way a key press adds it.
        for (const QChar c : digits)
            QVERIFY(QMetaObject::invokeMethod(pin, "add", Q_ARG(QString, QString(c))));
        QTest::qWait(250);
    }
    QString textOf(const QString &name) const
    {
        // A missing item reads as an empty text and not as a failure, so a waiting comparison can
        // go on polling through a page change.
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    fake::FakeErrands::Wallet &wallet() { return fake::FakeErrands::of(*f.service).wallet(user); }
    // Counts the requests in the service's log whose operation is the fixed prefix plus the
    // suffix. The match is exact: "ledger" counts member_wallet@qel_pay_member_wallet_ledger and
    // nothing longer.
    int calls(const QString &suffix) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : f.service->log())
            n += r.operation == QStringLiteral("member_wallet@qel_pay_member_wallet_") + suffix;
        return n;
    }
    void back()
    {
        QVERIFY(QMetaObject::invokeMethod(UiBridge::instance(), "popPage"));
        // The page below slides back in first.
        QVERIFY(test::waitForSettled(window.get()));
    }

    // 保存收款码 and 分享收款码 (the save dialog on this desktop) write the card as drawn, three
    // pixels a point: its white ground, and the order's QR where the card shows it.
    void saveAndShareTheCard(const QString &suggested)
    {
        QQuickItem *card = find(QStringLiteral("topupQrCard"));
        QQuickItem *qr = find(QStringLiteral("topup-qr"));
        QVERIFY(card && qr);
        // The saved picture has the card's corner as its origin, so the QR's box is needed in the
        // card's coordinates and not the window's.
        const QRectF qrBox = qr->mapRectToItem(card, qr->boundingRect());
        for (const QString &button : {QStringLiteral("topupSave"), QStringLiteral("topupShare")}) {
            // Each button gets its own target, so the file written for the first cannot satisfy
            // the wait for the second.
            const QString target = dir.filePath(button + QStringLiteral(".png"));
            click(button);
            // Answering the dialog hands back the file name it proposed, which has to be the one
            // made from the order.
            QCOMPARE(test::answerSaveDialog(window.get(), target), suggested);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
            const QImage saved(target);
            // Rounded up, so a fraction of a point is not cut off: a card 300.5 points wide would
            // give 902 pixels.
            QCOMPARE(saved.size(), QSize(qCeil(card->width() * 3), qCeil(card->height() * 3)));
            // A point on the vertical middle line, 12 points below the top edge, where the card
            // has nothing but its ground.
            QCOMPARE(saved.pixelColor(saved.width() / 2, 12 * 3).rgb(), QColor(Qt::white).rgb());
            // The order's picture: 37 modules across (a quiet zone of 4), its first finder square
            // dark on its rim and centre, light between.
            const auto at = [&](double modules) {
                // The 37 modules are 29 of code and 4 of quiet zone on each side. at(0.5) is
                // therefore 4.5 modules in from the box's edge, the middle of the first dark
                // module, scaled by 3 to pixels. The same offset on both axes walks the finder
                // square's diagonal: 0.5 is the rim, 1.5 the light ring, 3.5 the centre.
                const double module = qrBox.width() / 37;
                return saved.pixelColor(qRound((qrBox.x() + (4 + modules) * module) * 3),
                                        qRound((qrBox.y() + (4 + modules) * module) * 3)).lightness();
            };
            // Lightness runs from 0 to 255; the bounds accept modules that are not pure black or
            // white after scaling. On failure the three values are printed.
            QVERIFY2(at(0.5) < 60 && at(1.5) > 200 && at(3.5) < 60,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(at(0.5)).arg(at(1.5)).arg(at(3.5))));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(fake::loadErrandData(*f.service,
                                     velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        ProviderContainer::setCurrent(f.container.get());
        // Set before the account is bound and the window opens, so that the client's preferences
        // live in the temporary folder.
        f.container->overrideWithValue(
            preferencesProvider, std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        // The lambda holds the TLS configuration by shared pointer, so it outlives this function
        // for connections made later.
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        // Needed by wallet(), which every later slot uses to compare the screen with the service.
        user = f.userIdOf(QStringLiteral("linxiao"));
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
        // The narrow layout, where the "me" page shows its quick actions.
        window->resize(520, 900);
    }

    void walletAndLedger()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        f.container->read(routerProvider)->go(QStringLiteral("/me"));
        // The narrow layout's quick action (the wide one's row has the same name).
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("meQuickActions")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("me-wallet")), 10000);
        click(QStringLiteral("me-wallet"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("walletCurrency_CNY")), 10000);
        shoot(QStringLiteral("wallet-home"));

        click(QStringLiteral("walletCurrency_CNY"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("balanceAmount")), 5000);
        // The total is the available part plus the frozen part: 1168.50 + 120.00 = 1288.50. The
        // later slots build on these three figures.
        QCOMPARE(textOf(QStringLiteral("balanceAmount")), QStringLiteral("¥1288.50"));
        QCOMPARE(textOf(QStringLiteral("balanceLine")), QStringLiteral("可提现 ¥1168.50  ·  冻结中 ¥120.00"));
        shoot(QStringLiteral("balance"));

        // The app bar's action, as its tap would.
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("balanceHistory")), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("ledgerPage")), 5000);
        shoot(QStringLiteral("ledger"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("billRow0")), 5000);
        // A month's caption above its first row only (the demo has four entries a month).
        QVERIFY(shown(QStringLiteral("monthCaption0")));
        QVERIFY(!textOf(QStringLiteral("monthCaption0")).isEmpty());
        int rows = 0;
        int captions = 0;
        // Indexes without a shown row or caption just add nothing, so the loop may run past what
        // the list currently displays.
        for (int i = 0; i < 20; ++i) {
            rows += shown(QStringLiteral("billRow%1").arg(i)) ? 1 : 0;
            captions += shown(QStringLiteral("monthCaption%1").arg(i)) ? 1 : 0;
        }
        // At least one caption but fewer captions than rows: a caption on each row would make the
        // two counts equal.
        QVERIFY2(captions >= 1 && captions < rows, qPrintable(QStringLiteral("%1 captions, %2 rows").arg(captions).arg(rows)));
        // Six months in two pages of twenty: the second comes near the end.
        QQuickItem *list = find(QStringLiteral("billsList"));
        QVERIFY(list);
        // Jumps to the end until the log shows the second ledger request, ten times at most. The
        // pause lets the list load and lay out between jumps.
        for (int i = 0; i < 10 && calls(QStringLiteral("ledger")) < 2; ++i) {
            QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
            QTest::qWait(200);
        }
        QTRY_COMPARE_WITH_TIMEOUT(calls(QStringLiteral("ledger")), 2, 5000);
        // Six months of four entries make 24, so the second page adds the 4 that did not fit in
        // the first 20.
        QTRY_COMPARE(list->property("count").toInt(), 24);
        QTest::qWait(300);
        // The new rows moved the end of the list, so it is positioned once more for the picture.
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        shoot(QStringLiteral("ledger-older-months"));
        // Returns to the balance page, where the top-up starts.
        back();
    }

    void topUpByQrCode()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("balanceTopUp")), 5000);
        click(QStringLiteral("balanceTopUp"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("topup-quantity")), 10000);
        QQuickItem *quantity = find(QStringLiteral("topup-quantity"));
        // Setting the text from code does not raise textEdited, so the signal is invoked by hand
        // for the form to take the amount.
        quantity->setProperty("text", QStringLiteral("50"));
        QVERIFY(QMetaObject::invokeMethod(quantity, "textEdited"));
        QTRY_VERIFY(find(QStringLiteral("topup-next"))->isEnabled());
        shoot(QStringLiteral("topup-form"));

        press(QStringLiteral("topup-next"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("topupQrCard")), 10000);
        QTRY_VERIFY(textOf(QStringLiteral("topupCountdown")).startsWith(QStringLiteral("请在 ")));
        // A reference to the service's own orders, so the order's id and state can be read later
        // without fetching them again.
        const auto &orders = fake::FakeErrands::of(*f.service).orders;
        QCOMPARE(orders.size(), size_t(1));
        QCOMPARE(jsonInt(orders.begin()->second.value("account_id", Json())), 31); // WeChat Pay
        QTest::qWait(500);
        shoot(QStringLiteral("topup-qr"));
        saveAndShareTheCard(QStringLiteral("topup_%1.png").arg(orders.begin()->first));

        // Taken before the payment, because the demo data sets the starting balance. Amounts are
        // in hundredths, so 50 yuan shows up as 5000.
        const std::int64_t before = wallet().balances[QStringLiteral("CNY")];
        // Pays on the service's side only. The client gets no tap or call from the test and has to
        // find out by its own poll.
        QVERIFY(fake::payDepositOrder(*f.service, orders.begin()->first));
        // Within one poll (every 3 seconds).
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("topupState")), QStringLiteral("已入账"), 8000);
        QCOMPARE(wallet().balances[QStringLiteral("CNY")], before + 5000);
        shoot(QStringLiteral("topup-credited"));
        back();
        // 1288.50 + 50.00; the balance page must have refreshed after the top-up page closed.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("balanceAmount")), QStringLiteral("¥1338.50"), 5000);
        shoot(QStringLiteral("balance-after-topup"));
    }

    void withdrawWithARetry()
    {
        click(QStringLiteral("balanceWithdraw"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("withdrawAgree")), 10000);
        shoot(QStringLiteral("withdraw-consent"));
        press(QStringLiteral("withdrawAgree"));
        QTRY_VERIFY(shown(QStringLiteral("withdrawMethod")));
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("withdrawMethod")), "tapped"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sheetAction0")), 5000);
        click(QStringLiteral("sheetAction0"));
        // The sheet has to be gone before the fields are edited and the form is pictured.
        QTRY_VERIFY(!shown(QStringLiteral("qelActionSheet")));
        edit(QStringLiteral("withdrawAccount"), QStringLiteral("6214830012345678"));
        edit(QStringLiteral("withdrawAmount"), QStringLiteral("100"));
        shoot(QStringLiteral("withdraw-form"));

        // Counted first, so the check holds however many withdrawals the demo data brings.
        const size_t records = wallet().withdrawals.size();
        press(QStringLiteral("withdrawSubmit"));
        // The wrong password brings up a dialog whose second action opens the pad again, with the
        // form's entries kept for the second try.
        tapPin(QStringLiteral("000000"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        shoot(QStringLiteral("withdraw-wrong-password"));
        click(QStringLiteral("dialogAction1"));
        tapPin(QStringLiteral("135790"));
        // Exactly one more record: the refused attempt must not have left one behind.
        QTRY_COMPARE_WITH_TIMEOUT(wallet().withdrawals.size(), records + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("withdrawPage")), 5000);
        // The newest withdrawal stands at the front of the list, which the cancel step relies on
        // too.
        QCOMPARE(jsonText(wallet().withdrawals.front().value("status", Json())), QStringLiteral("pending"));
        // The withdrawal freezes 100.10, the 100 asked for and 0.10 on top. Frozen goes from
        // 120.00 to 220.10 and available from 1218.50 to 1118.40, while the sum stays 1338.50.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("balanceLine")),
                                  QStringLiteral("可提现 ¥1118.40  ·  冻结中 ¥220.10"), 5000);
        shoot(QStringLiteral("withdraw-sent"));
    }

    void withdrawalRecordsAndCancel()
    {
        // From the balance page back to the wallet page, which holds the entry to the records.
        back();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("walletWithdrawals")), 5000);
        click(QStringLiteral("walletWithdrawals"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("recordsPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("billRow0")), 8000);
        QCOMPARE(find(QStringLiteral("billRow0"))->property("status").toString(), QStringLiteral("审核中"));
        shoot(QStringLiteral("withdrawals"));

        click(QStringLiteral("billRow0"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("recordCancel")), 5000);
        // Lets the record's sheet finish opening before the picture and the tap.
        QTest::qWait(600);
        shoot(QStringLiteral("withdrawal-sheet"));
        click(QStringLiteral("recordCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        // The first tap only asks; the withdrawal is taken back once the dialog is confirmed.
        click(QStringLiteral("dialogAction1"));
        QTRY_COMPARE_WITH_TIMEOUT(jsonText(wallet().withdrawals.front().value("status", Json())),
                                  QStringLiteral("cancelled"), 5000);
        // 220.10 less the released 100.10 is 120.00, the amount frozen at the start.
        QCOMPARE(wallet().frozen[QStringLiteral("CNY")], 12000);
        // The list loads again: the row is gone for a moment.
        const auto status = [this] {
            // Found again on each poll, since a pointer kept from before the reload could refer to
            // a row that no longer exists. While there is no row the status is empty and the wait
            // continues.
            QQuickItem *row = find(QStringLiteral("billRow0"));
            return row ? row->property("status").toString() : QString();
        };
        // The list words the service's "cancelled" state as 未通过.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("未通过"), 5000);
        shoot(QStringLiteral("withdrawal-cancelled"));
    }

    void cleanupTestCase()
    {
        // The window is released before the engine behind its QML content, and both before the
        // fixture.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(WalletRoad)
#include "e2e_wallet.moc"
