// The wallet's security pages on the whole client, offscreen against the in-process fake
// service: chenwanqing opens the wallet page from the "me" page, sets a pay password (123456 is
// refused as weak), changes it after a wrong current one, then agrees to the identity notice,
// fills the form with two generated JPEGs and sends it for review. Writes a picture of each
// step to screenshots/wallet/ in the build folder.

#include "core/format/format.h"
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
#include "ui/upload_field.h"
#include "ui/wallet/pin_entry.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// A picture standing in for one side of an identity card.
QByteArray cardPicture(const QColor &colour, const QString &caption)
{
    // Encoded in memory, so no picture file is needed on disk. The caller passes a different
    // colour and caption for each side, which keeps the two apart in the screenshots.
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    // Painting has to end before the image is encoded, so that the painter no longer holds it.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into the byte array, which holds the whole JPEG once the save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

// Qt Test runs the slots in declaration order on this one object, and each starts where the one
// before left the client. payPassword ends on the wallet page with a pay password set, and
// identity goes on from there. The helpers act on the window, while wallet() reads what the fake
// service stored, so a step can be checked on both sides.
class PayIdentityRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    // Members are destroyed in reverse order: the window goes before the engine, then the fixture,
    // and the temporary folder last.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    // Account id that selects the wallet in the fake service, filled in by initTestCase before the
    // sign-in.
    QString user;

    // Looks the item up afresh on each call and gives null while it is not shown, which shown()
    // relies on. The waiting checks can therefore poll it while pages come and go.
    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::tapSettled(window.get(), name); }
    void shoot(const QString &name)
    {
        // A grab during the theme's fade or a page transition would catch a half-drawn state, so
        // both are waited out, with a fixed pause on top.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(400);
        // The counter goes up before it is used, so a full run starts at 1-pay-settings and
        // identity's first picture is 6-verify-notice.
        test::saveScreenshot(window->grabWindow(), QStringLiteral("wallet"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    // A field reports an edit as typing does.
    void edit(const QString &name, const QString &text)
    {
        // The name may belong to an inner item, so the search climbs the parents to the first
        // object that has the edited(QString) signal. If none has it the pointer ends up null and
        // the check below reports the name.
        QObject *field = test::findItem(window.get(), name);
        while (field && field->metaObject()->indexOfSignal("edited(QString)") < 0)
            field = field->parent();
        QVERIFY2(field, qPrintable(name));
        QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text)));
    }
    // Six digits on the keypad's entry, as its keys give them.
    void tapPin(const QString &digits)
    {
        QTRY_VERIFY(shown(QStringLiteral("numberPad")));
        // The controller is read from the pad on each call, so a pad rebuilt between two entries
        // is still reached. A property of another type gives null, which the next check catches.
        auto *pin = find(QStringLiteral("numberPad"))->property("controller").value<PinController *>();
        QVERIFY(pin);
        for (const QChar c : digits)
            QVERIFY(QMetaObject::invokeMethod(pin, "add", Q_ARG(QString, QString(c))));
        // Gives the page time to act on the full entry before a second tapPin follows, as when a
        // new password is typed twice.
        QTest::qWait(250);
    }
    // A reference to the service's own record and not a copy, so repeated reads in a waiting check
    // see later changes.
    fake::FakeErrands::Wallet &wallet() { return fake::FakeErrands::of(*f.service).wallet(user); }
    // 0: identity verification, 1: pay security, from the wallet page.
    void openWalletEntry(int action)
    {
        // payPassword comes from the "me" page and needs these steps; identity starts with the
        // wallet page already open and skips them.
        if (!shown(QStringLiteral("walletPage"))) {
            // The narrow layout's quick action (the wide one's row has the same name).
            QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("meQuickActions")), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("me-wallet")), 10000);
            click(QStringLiteral("me-wallet"));
        }
        // Any action other than 0 opens the pay settings.
        const QString row = action == 0 ? QStringLiteral("walletVerify") : QStringLiteral("walletPaySettings");
        QTRY_VERIFY_WITH_TIMEOUT(shown(row), 5000);
        click(row);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        // The service must be running before the demo data is loaded into it and the realtime
        // listener is attached.
        QVERIFY(f.start());
        QVERIFY(fake::loadErrandData(*f.service,
                                     velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        ProviderContainer::setCurrent(f.container.get());
        // The overrides are in place before the account is bound and the window opens. Preferences
        // and account files go to the temporary folder, so a run starts without stored settings.
        f.container->overrideWithValue(
            preferencesProvider, std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        // The realtime listener above uses the test TLS server's configuration, so the socket
        // needs the matching client side. The connector captures the shared pointer by value,
        // which keeps the configuration alive as long as the connector.
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        user = f.userIdOf(QStringLiteral("chenwanqing"));
        f.signInTrusted(QStringLiteral("chenwanqing"));
        QVERIFY(test::openAppWindow(engine, window, true));
        // The narrow layout, where the "me" page shows its wallet entry.
        window->resize(520, 900);
    }

    void payPassword()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        f.container->read(routerProvider)->go(QStringLiteral("/me"));
        openWalletEntry(1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("paySet")), 10000);
        // The account starts without a pay password, so the page offers to set one and not to
        // change one.
        QVERIFY(!shown(QStringLiteral("payChange")));
        shoot(QStringLiteral("pay-settings"));

        click(QStringLiteral("paySet"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("payLoginPassword")), 5000);
        edit(QStringLiteral("payLoginPassword"), QStringLiteral("wanqing2026"));
        shoot(QStringLiteral("set-identity"));
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("payIdentityNext")), "pressed"));
        QTRY_VERIFY(shown(QStringLiteral("numberPad")));
        // The refused entry must leave the pad usable: the error shows, and the next six digits
        // count as a fresh first entry.
        tapPin(QStringLiteral("123456"));
        QTRY_VERIFY(shown(QStringLiteral("payStepError")));
        shoot(QStringLiteral("set-weak"));
        // Entered once to choose and once to confirm.
        tapPin(QStringLiteral("135790"));
        tapPin(QStringLiteral("135790"));
        // The stored value is an optional, so a password that is not set yet differs from the
        // expected one and the check keeps waiting.
        QTRY_COMPARE_WITH_TIMEOUT(wallet().payPassword, std::optional<QString>(QStringLiteral("135790")),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("payChange")), 10000);
        QVERIFY(shown(QStringLiteral("payReset")));
        QVERIFY(!shown(QStringLiteral("paySet")));
        shoot(QStringLiteral("pay-settings-set"));

        click(QStringLiteral("payChange"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("numberPad")), 5000);
        // Differs from the current 135790, so the page stays on its first step and shows the
        // error.
        tapPin(QStringLiteral("864200"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("payStepError")), 5000);
        shoot(QStringLiteral("change-wrong-current"));
        tapPin(QStringLiteral("135790"));
        // The error going away marks the current password as accepted. Only then do the next
        // digits belong to the new password.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("payStepError")), 5000);
        tapPin(QStringLiteral("246813"));
        tapPin(QStringLiteral("246813"));
        QTRY_COMPARE_WITH_TIMEOUT(wallet().payPassword, std::optional<QString>(QStringLiteral("246813")),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("payPasswordPage")), 5000);
        QTRY_VERIFY(shown(QStringLiteral("paySettingsPage")));
        // Leaves the wallet page on top, where identity() picks up.
        QVERIFY(QMetaObject::invokeMethod(UiBridge::instance(), "popPage"));
        QTRY_VERIFY(!shown(QStringLiteral("paySettingsPage")));
    }

    void identity()
    {
        openWalletEntry(0);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("verifyAgree")), 10000);
        // The form stays hidden until the notice is agreed to.
        QVERIFY(!shown(QStringLiteral("verifyFront")));
        shoot(QStringLiteral("verify-notice"));
        click(QStringLiteral("verifyAgree"));
        QTRY_VERIFY(shown(QStringLiteral("verifyForm")));
        edit(QStringLiteral("verifyName"), QStringLiteral("陈婉清"));
        edit(QStringLiteral("verifyIdNumber"), QStringLiteral("330106199208151524"));
        const std::pair<const char *, QByteArray> sides[] = {
            {"verifyFront", cardPicture(QColor(0x3b, 0x6e, 0xa5), QStringLiteral("人像面"))},
            {"verifyBack", cardPicture(QColor(0xb0, 0x3a, 0x2e), QStringLiteral("国徽面"))}};
        for (const auto &[name, bytes] : sides) {
            QQuickItem *field = test::findItem(window.get(), QString::fromLatin1(name));
            QVERIFY(field);
            auto *state = field->property("fieldState").value<UploadFieldState *>();
            QVERIFY(state);
            // The file source keeps its own copy of the bytes and does not depend on the loop's
            // array.
            const QByteArray picture = bytes;
            // Replaces the file chooser: the coroutine returns one picked file with an empty path,
            // a name, its bytes and their size.
            state->setFileSource([picture](bool) -> QCoro::Task<std::vector<UploadFieldState::ChosenFile>> {
                co_return std::vector<UploadFieldState::ChosenFile>{
                    {PickedFile{QString(), QStringLiteral("card.jpg"), picture}, picture.size()}};
            });
            state->pick();
            // An annexId on the first upload shows that the service has taken the picture. Both
            // sides must have one before the form is sent.
            QTRY_VERIFY_WITH_TIMEOUT(!state->uploads().empty() && state->uploads().front()->annexId, 10000);
        }
        shoot(QStringLiteral("verify-form"));
        // The button sits below the fold of the form: pressed as its tap would.
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("verifySubmit")), "pressed"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("verifyPending")), 10000);
        // The pending page alone shows only the client's view; these two checks confirm what
        // reached the service.
        QCOMPARE(jsonText(wallet().verify.value("state", Json())), QStringLiteral("pending"));
        QCOMPARE(wallet().idNumber, QStringLiteral("330106199208151524"));
        shoot(QStringLiteral("verify-pending"));
    }

    void cleanupTestCase()
    {
        // The window goes before the engine that its QML content runs on.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(PayIdentityRoad)
#include "e2e_pay_identity.moc"
