// The community tab on the whole client, offscreen against the in-process fake service:
// hejiale (no city yet) binds one on the embedded city page, changes it on "/community/city"
// with the pay password, and recovers a change whose answer was lost. Writes pictures to
// screenshots/community/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "handlers_community.h"
#include "handlers_errand.h"
#include "kestrio_ui/qel_theme.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_paths.h"
#include "ui/wallet/pin_entry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// Works the real window by object names and checks the outcome on both sides: on the pages, and in
// the bindings and balances read straight from the fake service. The cases run in the order they
// stand and build on each other: the first leaves the user bound to city 320100 after one paid
// change, and the second starts from there and counts both charges at its end. Service, window and
// user are set up once for all of them.
class CommunityCityRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared before the engine and the window, so it is destroyed after them and the pages do
    // not outlive the container they read.
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Numbers the pictures from 1 in the order they are taken, as in "1-unbound", so a folder
    // listing follows the road.
    int shots = 0;
    // The id the service knows the user by; it is the key to the binding and to the wallet.
    QString user;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::clickShown(window.get(), name); }
    void shoot(const QString &name)
    {
        // A picture taken during a theme fade would show mixed colours. The fixed wait after it
        // lets other movement on the page settle.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("community"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    void edit(const QString &name, const QString &text)
    {
        QObject *field = test::findShownItem(window.get(), name);
        // The name may belong to an item inside the input field, so this climbs the parents until
        // one has the edited signal, and ends at null when none does.
        while (field && field->metaObject()->indexOfSignal("edited(QString)") < 0)
            field = field->parent();
        QVERIFY2(field, qPrintable(name));
        // Invoking a signal emits it, so the page receives the whole text at once and the Chinese
        // words need no input method.
        QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text)));
    }
    void press(const QString &name)
    {
        QQuickItem *button = find(name);
        QVERIFY2(button, qPrintable(name));
        // Emits the button's signal directly, so neither the pointer position nor a page still in
        // motion matters, unlike with click.
        QVERIFY(QMetaObject::invokeMethod(button, "pressed"));
    }
    void tapPin(const QString &digits)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("numberPad")), 5000);
        // The digits go to the pad's controller one by one, as its keys would send them, so the
        // keys need not be found on the screen.
        auto *pin = find(QStringLiteral("numberPad"))->property("controller").value<PinController *>();
        QVERIFY(pin);
        for (const QChar c : digits)
            QVERIFY(QMetaObject::invokeMethod(pin, "add", Q_ARG(QString, QString(c))));
    }
    std::int64_t boundCity() { return fake::FakeCommunity::of(*f.service).bindings[user].cityId; }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        const QString demo = velmora::test::sourcePath(u"tools/fake_service/demo_data.json");
        // The wallets that paid changes draw on belong to the errand data, so it is loaded as well
        // as the community data.
        QVERIFY(fake::loadErrandData(*f.service, demo));
        QVERIFY(fake::loadCommunityData(*f.service, demo));
        ProviderContainer::setCurrent(f.container.get());
        // Preferences and account files are moved into the temporary directory before sign-in and
        // before the window opens, so the run neither reads nor changes those of the machine's
        // user.
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        user = f.userIdOf(QStringLiteral("hejiale"));
        f.signInTrusted(QStringLiteral("hejiale"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void bindThenChange()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        // Unbound: the community tab shows the city page in place.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cityHeading")), 10000);
        shoot(QStringLiteral("unbound"));
        // The name of a province is enough to find a city in it.
        edit(QStringLiteral("citySearch"), QStringLiteral("浙江"));
        QTRY_VERIFY(shown(QStringLiteral("cityRow-330100")));
        shoot(QStringLiteral("search"));
        click(QStringLiteral("cityRow-330100"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cityConfirm")), 5000);
        shoot(QStringLiteral("first-quote"));
        press(QStringLiteral("cityConfirm"));
        // The first binding is free: it follows the confirmation directly, with no number pad in
        // between.
        QTRY_COMPARE_WITH_TIMEOUT(boundCity(), 330100, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityCityPill")), 5000);
        shoot(QStringLiteral("bound"));

        // A paid change on the full page, paid with the pay password.
        click(QStringLiteral("communityCityPill"));
        QTRY_COMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/community/city"));
        // Waits for the rows as well as the search field, so that the search has loaded cities to
        // work on.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cityRows")) && shown(QStringLiteral("citySearch")), 5000);
        edit(QStringLiteral("citySearch"), QStringLiteral("南京"));
        QTRY_VERIFY(shown(QStringLiteral("cityRow-320100")));
        QTest::qWait(500); // the page slides in
        click(QStringLiteral("cityRow-320100"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cityConfirm")), 5000);
        // 20.00 beans are 2000 in the wallet, which counts in hundredths; the closing balance of
        // 26000 stands for 260 beans.
        QVERIFY(find(QStringLiteral("cityQuotePrice"))->property("text").toString().contains(QLatin1String("20.00")));
        shoot(QStringLiteral("paid-quote"));
        press(QStringLiteral("cityConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("numberPad")), 5000);
        shoot(QStringLiteral("pay-page"));
        // No button is pressed afterwards: entering the last digit submits the payment.
        tapPin(QStringLiteral("975310"));
        QTRY_COMPARE_WITH_TIMEOUT(boundCity(), 320100, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.container->read(routerProvider)->location(), QStringLiteral("/community"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityCityPill")), 5000);
    }

    // The answer of a change is lost after the service applied it: the page asks for a check,
    // and the check finishes the change without paying again.
    void recoverDroppedAnswer()
    {
        QTest::qWait(800); // the closed page slides out
        click(QStringLiteral("communityCityPill"));
        QTRY_COMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/community/city"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("citySearch")), 5000);
        QTest::qWait(500);
        edit(QStringLiteral("citySearch"), QStringLiteral("苏州"));
        QTRY_VERIFY(shown(QStringLiteral("cityRow-320500")));
        QTest::qWait(300);
        click(QStringLiteral("cityRow-320500"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cityConfirm")), 5000);
        // Set after the quote has arrived and just before the confirmation, and for one answer, so
        // the later check gets its reply.
        f.service->faults().cutAnswerOf = QStringLiteral("user@qel_community_user_change");
        f.service->faults().cutAnswers = 1;
        press(QStringLiteral("cityConfirm"));
        tapPin(QStringLiteral("975310"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cityCheckResult")), 10000);
        QTRY_VERIFY(shown(QStringLiteral("cityError")));
        shoot(QStringLiteral("recovery"));
        // The service already holds the new city while the page still shows an error, which is the
        // state the check has to resolve.
        QCOMPARE(boundCity(), 320500);
        // No pay password is entered from here on, so the check cannot be a second payment.
        press(QStringLiteral("cityCheckResult"));
        QTRY_COMPARE_WITH_TIMEOUT(f.container->read(routerProvider)->location(), QStringLiteral("/community"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityCityPill")), 5000);
        // The title follows the start data, which the check reloads after the page closed.
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("communityCityTitle"))->property("text").toString(), QStringLiteral("苏州 · 城市圈"), 5000);
        shoot(QStringLiteral("changed"));
        // Two paid changes, one charge each: 300 - 20 - 20 beans.
        QCOMPARE(fake::FakeErrands::of(*f.service).wallet(user).balances[QStringLiteral("QQD")], 26000);
    }

    void cleanupTestCase()
    {
        // The window goes before the engine, since its items were created by that engine and still
        // need it while they are destroyed.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(CommunityCityRoad)
#include "e2e_community_city.moc"
