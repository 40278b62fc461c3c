/*
 * Drives the app's real window through its sign-up, legal and sign-in pages, by clicks and typed
 * text, against the service that the fixture starts. Both tests share one window, router and
 * container, and Qt Test runs the slots in the order they are declared. The first test ends on
 * /sign-in, which is where the second one starts, so they cannot be swapped or run on fresh state
 * without changes. Most steps wait for an item or a route before they act, because pages change
 * asynchronously.
 */
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/qel_theme.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/fake_sign_in.h"
#include "support/app_window.h"
#include "support/quick_items.h"
#include "support/screenshots.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

class E2eSignIn : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared ahead of the engine and the window: members are destroyed in reverse order, so the
    // container outlives the items that use it.
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Counts across both tests, so the number in front of a name gives its place in the whole run;
    // the first picture is "1-sign-up".
    int shots = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::clickShown(window.get(), name); }
    void type(const QString &field, const QString &text) { test::typeInto(window.get(), field, text); }
    // Lets a page transition finish before the next click lands.
    void settle() { QTest::qWait(400); }
    void shoot(const QString &name)
    {
        // A grab takes whatever is on screen at that moment, so a theme fade must be over and
        // running animations get a little more time.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(350);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("sign-in"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    Router &router() { return *f.container->read(routerProvider); }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        ProviderContainer::setCurrent(f.container.get());
        // Must come before the window opens, so that the app reads and writes its preferences in
        // the temporary directory.
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));

        QVERIFY(test::openAppWindow(engine, window));
    }

    void signUpAndTermsPages()
    {
        QTRY_VERIFY(shown(QStringLiteral("authPage")));
        router().go(QStringLiteral("/sign-up"));
        QTRY_VERIFY(shown(QStringLiteral("confirmRow")));
        QVERIFY(shown(QStringLiteral("termsBox")));
        shoot(QStringLiteral("sign-up"));
        click(QStringLiteral("termsLink"));
        QTRY_VERIFY(shown(QStringLiteral("legal_terms")));
        shoot(QStringLiteral("terms"));
        click(QStringLiteral("segment1"));
        QTRY_VERIFY(shown(QStringLiteral("legal_privacy")));
        QVERIFY(!shown(QStringLiteral("legal_terms")));
        shoot(QStringLiteral("privacy"));
        click(QStringLiteral("appBarBack"));
        QTRY_COMPARE(router().location(), QStringLiteral("/sign-up"));
        // The location changes at once; the page slides back afterwards.
        QTRY_VERIFY(!shown(QStringLiteral("legal_privacy")));
        settle();
        // Leaves the shared window on the sign-in page for the next test.
        click(QStringLiteral("switchMode"));
        QTRY_COMPARE(router().location(), QStringLiteral("/sign-in"));
    }

    void signsInThroughTheNewDeviceStep()
    {
        QTRY_VERIFY(shown(QStringLiteral("identifier_field_user_name")));
        shoot(QStringLiteral("sign-in"));
        // A mistake first: the field says what is missing, nothing is sent.
        click(QStringLiteral("authSubmit"));
        QTRY_VERIFY(shown(QStringLiteral("supportText")));
        type(QStringLiteral("identifier_field_user_name"), QStringLiteral("chenwanqing"));
        type(QStringLiteral("passwordField"), QStringLiteral("wanqing2026"));
        shoot(QStringLiteral("filled"));
        click(QStringLiteral("authSubmit"));

        QTRY_VERIFY(shown(QStringLiteral("loginVerification")));
        QTRY_VERIFY(shown(QStringLiteral("method_email")));
        QVERIFY(!shown(QStringLiteral("authForm")));
        shoot(QStringLiteral("new-device"));
        click(QStringLiteral("method_email"));
        QTRY_VERIFY(shown(QStringLiteral("device-login-code")));
        // The field can appear before a code exists, so the test waits until the service has one.
        QTRY_VERIFY(!f.auth().lastCode(QStringLiteral("device")).isEmpty());
        shoot(QStringLiteral("code-sent"));

        // No submit click follows here or after the right code: the typed text alone has to bring
        // the answer.
        type(QStringLiteral("device-login-code"), QStringLiteral("000000"));
        QTRY_VERIFY(shown(QStringLiteral("verificationError")));
        shoot(QStringLiteral("wrong-code"));

        // Read after the wrong try, so a code issued in between would be the one typed.
        const QString code = f.auth().lastCode(QStringLiteral("device"));
        // typeText names no field and its keys go to the focused item, so the field must have the
        // focus again first.
        QTRY_VERIFY(find(QStringLiteral("device-login-code")) && find(QStringLiteral("device-login-code"))->hasActiveFocus());
        test::typeText(window.get(), code);
        QTRY_VERIFY(shown(QStringLiteral("homeShell")));
        QCOMPARE(router().location(), QStringLiteral("/community"));
        const AsyncValue<SessionState> value = f.container->read(sessionProvider);
        const SessionState *session = value.valueOrNull();
        // Two checks: the provider holds a value at all, and that value holds a session, which the
        // next line dereferences.
        QVERIFY(session && *session);
        QCOMPARE((*session)->user.account, QStringLiteral("chenwanqing"));
        shoot(QStringLiteral("home"));
    }

    void cleanupTestCase()
    {
        // The window goes before the engine behind its QML, and the container stays current until
        // both are gone.
        window.reset();
        engine.reset();
        ProviderContainer::setCurrent(nullptr);
    }
};

QTEST_MAIN(E2eSignIn)
#include "e2e_sign_in.moc"
