// The verification step as QML draws it: the six code cells follow the state after filtered
// keystrokes, and a wrong code clears them for the next try.
#include "core/time/clock.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"
#include "pages/sign_in/login_verification_state.h"
#include "support/quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace velmora;

// Drives the real QML view with typed keys and clicks, and checks both the state object and the
// text in the input, so a fault in the binding between them shows even when the state is right.
class TestLoginVerificationView : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerPagesQml();
        // Fixes the language so the result does not depend on the machine's own.
        AppLocale::instance().setSystemLanguages({QStringLiteral("en-US")});
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
    }

    void cellsFollowTheCodeAfterFilteredKeysAndAWrongCode()
    {
        FakeClock clock;
        // The second argument is a wall clock that stands still, so no time passes for the state
        // during the test.
        LoginVerificationState v(clock, [] { return qint64(1'800'000'000); });
        QStringList sent;
        // Every code is wrong: the page hands the error down, which clears the entry.
        v.setActions(
            [&](QString code) -> QCoro::Task<> {
                sent << code;
                // Runs inside the submit itself, without suspending, so the entry is already
                // cleared when the click returns and the checks need no waiting.
                v.update(std::nullopt, false, QStringLiteral("Wrong code"), std::nullopt, true);
                co_return;
            },
            {}, [] {});
        // The multi-factor step with a picture code: six digits wait for the button.
        v.update(std::nullopt, false, {}, std::nullopt, true);

        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport Velmora.Pages.SignIn\n"
                          "Window { width: 420; height: 600; visible: true; color: 'white'\n"
                          "  required property LoginVerificationState step\n"
                          "  LoginVerification { x: 20; y: 20; width: 380; verification: step } }",
                          QUrl());
        // The step is a required property, so it has to be supplied at creation; setting it
        // afterwards would be too late. The state is declared before the window and therefore
        // outlives it.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties(
                {{QStringLiteral("step"), QVariant::fromValue(static_cast<QObject *>(&v))}})));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem *input = test::findItem(window.get(), QStringLiteral("device-login-code"));
        QVERIFY(input);
        // Reads the property anew at each call, so it shows what the input holds at that moment.
        const auto cells = [&] { return input->property("text").toString(); };

        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        // The letter is filtered out: "1a" leaves 1, and "23456" completes 123456. Had it been
        // kept, it would have taken one of the six places.
        test::typeText(window.get(), QStringLiteral("1a"));
        test::typeText(window.get(), QStringLiteral("23456"));
        QCOMPARE(v.code(), QStringLiteral("123456"));
        QCOMPARE(cells(), QStringLiteral("123456"));
        // Enabling follows through bindings, so it is waited for before the click.
        QTRY_VERIFY(test::findShownItem(window.get(), QStringLiteral("verifySubmit"))->isEnabled());
        test::clickShown(window.get(), QStringLiteral("verifySubmit"));
        QCOMPARE(sent, QStringList{QStringLiteral("123456")});
        QCOMPARE(v.code(), QString());
        QCOMPARE(cells(), QString());

        // The next try types into empty cells and can be sent.
        input->forceActiveFocus();
        test::typeText(window.get(), QStringLiteral("654321"));
        QCOMPARE(cells(), QStringLiteral("654321"));
        QCOMPARE(v.code(), QStringLiteral("654321"));
        QTRY_VERIFY(test::findShownItem(window.get(), QStringLiteral("verifySubmit"))->isEnabled());
        test::clickShown(window.get(), QStringLiteral("verifySubmit"));
        // Two entries, one for each click, show that the six digits were not sent by themselves.
        QCOMPARE(sent, (QStringList{QStringLiteral("123456"), QStringLiteral("654321")}));
    }

    // The engine is shared by the whole run, so it is released here and not after each test.
    void cleanupTestCase() { engine.reset(); }
};

QTEST_MAIN(TestLoginVerificationView)
#include "tst_login_verification_view.moc"
