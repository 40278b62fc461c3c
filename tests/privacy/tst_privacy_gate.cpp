/*
 * Shows a PrivacyGate in a real QML window and checks which of its two places holds content as the
 * decision changes: the offline consent screen or the accepted application. One engine, one
 * consent and one window are built in initTestCase() and shared by the tests, which run in
 * declaration order and go from undecided through declined and accepted to withdrawn. Items are
 * found by object name and pressed with mouse events, so layout and visibility are exercised too.
 */
#include "core/storage/preferences.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "privacy/privacy_consent.h"
#include "privacy/privacy_qml.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The consent is a required property, so creation fails unless it is passed as an initial
// property. The coloured rectangle stands for the application; finding "realApp" means the gate
// has created it.
const char *kScene = R"(
import QtQuick
import QtQuick.Window
import Velmora.Privacy
Window {
    id: root
    width: 900; height: 720; visible: true
    required property PrivacyConsent consent
    PrivacyGate {
        anchors.fill: parent
        consent: root.consent
        application: Component { Rectangle { objectName: "realApp"; color: "#336699" } }
    }
}
)";

} // namespace

class TestPrivacyGate : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the window goes before the consent it is bound
    // to, and the engine goes last.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<PrivacyConsent> consent;
    std::unique_ptr<QQuickWindow> window;

    QQuickItem *find(const char *name) const
    {
        return test::findItem(window.get(), QString::fromLatin1(name));
    }
    // The gate's two places hold an app only while they show it.
    bool shows(const char *place) const
    {
        // A place that exists but has nothing loaded has a null item and counts as not showing.
        QQuickItem *loader = find(place);
        return loader && loader->property("item").value<QQuickItem *>();
    }
    QString text(const char *name) const
    {
        QObject *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void click(const char *name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, name);
        // An item may be found before layout has given it a size; its centre would then be the
        // wrong point to press.
        QTRY_VERIFY(item->isVisible() && item->width() > 0);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first window exists. Software rendering
        // lets the screenshots work without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerPrivacyQml();
        registerL10nQml();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        consent = std::make_unique<PrivacyConsent>(
            Preferences::open(dir.filePath(QStringLiteral("preferences.json"))),
            loadLegalPolicy(velmora::test::sourcePath(u"assets/legal/policy.json")));
        // Loaded before the scene is created, so the gate's first state already rests on a settled
        // decision.
        runTask(consent->load());
        QQmlComponent component(engine.get());
        component.setData(kScene, QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("consent"), QVariant::fromValue(consent.get())}})));
        // If creation fails the cast yields null, and the component's error text tells which QML
        // line or import was at fault.
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase()
    {
        // The window's items belong to a QML context of the engine, so they must go first.
        window.reset();
        engine.reset();
    }

    void consentScreenUntilAccepted()
    {
        // Relies on running before any test that decides, because the consent is shared and the
        // preferences folder starts empty.
        QVERIFY(shows("offline-privacy"));
        QVERIFY(!shows("accepted-application"));
        QVERIFY(!find("realApp"));
        QCOMPARE(text("privacyHeading"), QStringLiteral("使用前请了解我们的信息处理规则"));
        QVERIFY(text("privacyFooter").startsWith(QStringLiteral("政策版本：") + consent->version()));
        test::saveScreenshot(window->grabWindow(), QStringLiteral("privacy"), QStringLiteral("consent"));
    }

    void documentsOpenOnTheConsentApp()
    {
        click("policyDocument-information");
        QTRY_VERIFY(find("policyDocumentPage"));
        QCOMPARE(text("policyDocumentTitle"), QStringLiteral("个人信息收集清单"));
        QCOMPARE(text("policyDocumentBody"), consent->documentBody(QStringLiteral("information")));
        QTRY_VERIFY(!find("consentNavigator")->property("busy").toBool()); // the push transition
        test::saveScreenshot(window->grabWindow(), QStringLiteral("privacy"), QStringLiteral("document"));
        click("policyDocumentBack");
        QTRY_VERIFY(!find("policyDocumentPage"));
    }

    void declineThenAcceptThenWithdraw()
    {
        click("privacyDecline");
        QTRY_COMPARE(text("privacyHeading"), QStringLiteral("当前为离线阅读模式"));
        QVERIFY(!find("realApp"));
        test::saveScreenshot(window->grabWindow(), QStringLiteral("privacy"), QStringLiteral("declined"));

        click("privacyAccept");
        QTRY_VERIFY(find("realApp"));
        QVERIFY(shows("accepted-application"));
        QVERIFY(!shows("offline-privacy"));
        // A QPointer turns null when the item is destroyed, so the wait below proves the
        // application is gone and not merely hidden.
        QPointer<QQuickItem> app = find("realApp");

        // Withdrawal disposes the real app and returns to the offline consent screen.
        runTask(consent->decline());
        QTRY_VERIFY(!app);
        QTRY_VERIFY(shows("offline-privacy"));
        QCOMPARE(text("privacyHeading"), QStringLiteral("当前为离线阅读模式"));
    }
};

QTEST_MAIN(TestPrivacyGate)
#include "tst_privacy_gate.moc"
