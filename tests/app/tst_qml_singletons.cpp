/*
 * Puts the create functions of nine QML singletons through one data-driven test. Each row carries
 * a creator reduced to a common function type and the name its warnings start with. The test then
 * asks again with the same engine, with a second one, with the second after the first has gone,
 * and with one from another thread. The steps build on each other, because which engine holds the
 * instance carries over from one to the next.
 */
#include "design/avatar.h"
#include "kestrio_ui/overlays.h"
#include "kestrio_ui/qel_theme.h"
#include "kestrio_ui/surfaces.h"
#include "l10n/app_locale.h"
#include "privacy/privacy_consent.h"
#include "startup.h"
#include "ui/ui_bridge.h"
#include "ui/views.h"

#include <QQmlEngine>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using namespace velmora;

// Every singleton QML reads hands its one instance to one engine at a time, on its own thread.
class TstQmlSingletons : public QObject {
    Q_OBJECT
private slots:
    void oneEngineAtATime_data();
    void oneEngineAtATime();
};

using Create = std::function<QObject *(QQmlEngine *)>;
// Lets the std::function travel as a QVariant through the QTest data table and QFETCH.
Q_DECLARE_METATYPE(Create)

void TstQmlSingletons::oneEngineAtATime_data()
{
    QTest::addColumn<Create>("create");
    QTest::addColumn<QString>("name");
    // The engine is passed twice because create takes a QQmlEngine and a QJSEngine, and the first
    // derives from the second.
    QTest::newRow("theme") << Create([](QQmlEngine *e) -> QObject * { return QelTheme::create(e, e); })
                           << "QelTheme";
    QTest::newRow("overlays") << Create([](QQmlEngine *e) -> QObject * { return QelOverlays::create(e, e); })
                              << "QelOverlays";
    QTest::newRow("layout") << Create([](QQmlEngine *e) -> QObject * { return QelLayout::create(e, e); })
                            << "QelLayout";
    QTest::newRow("design") << Create([](QQmlEngine *e) -> QObject * { return Design::create(e, e); })
                            << "Design";
    // The name is the prefix of the warning, not the class: AppLocale reports itself as L10n.
    QTest::newRow("locale") << Create([](QQmlEngine *e) -> QObject * { return AppLocale::create(e, e); })
                            << "L10n";
    QTest::newRow("consent") << Create([](QQmlEngine *e) -> QObject * { return PrivacyConsentScope::create(e, e); })
                             << "PrivacyConsentScope";
    QTest::newRow("startup") << Create([](QQmlEngine *e) -> QObject * { return AppStartup::create(e, e); })
                             << "Startup";
    QTest::newRow("views") << Create([](QQmlEngine *e) -> QObject * { return Views::create(e, e); }) << "Views";
    QTest::newRow("bridge") << Create([](QQmlEngine *e) -> QObject * { return UiBridge::create(e, e); })
                            << "UiBridge";
}

void TstQmlSingletons::oneEngineAtATime()
{
    QFETCH(Create, create);
    QFETCH(QString, name);
    auto first = std::make_unique<QQmlEngine>();
    QObject *one = create(first.get());
    QVERIFY(one);
    QCOMPARE(create(first.get()), one);

    QQmlEngine second;
    // Must come before the call. QTest fails the test if the announced warning does not arrive, so
    // this also checks the text.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(name + QStringLiteral(": refused a second engine")));
    QCOMPARE(create(&second), nullptr);

    // An engine that has gone makes room for the next; QML never owns the instance.
    first.reset();
    QCOMPARE(create(&second), one);
    QCOMPARE(QQmlEngine::objectOwnership(one), QQmlEngine::CppOwnership);

    QThread worker;
    worker.start();
    QObject there;
    there.moveToThread(&worker);
    QQmlEngine *foreign = nullptr;
    // The engine must be created on the worker to belong to that thread. The blocking call makes
    // sure foreign is set before it is used below.
    QMetaObject::invokeMethod(&there, [&] { foreign = new QQmlEngine; }, Qt::BlockingQueuedConnection);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(name + QStringLiteral(": refused an engine on a foreign thread")));
    // The second engine still holds the instance here, so the expected warning also shows that the
    // thread is checked first.
    QCOMPARE(create(foreign), nullptr);
    // Deleted on its own thread, before quit, because the queued call needs the worker's event
    // loop running.
    QMetaObject::invokeMethod(&there, [&] { delete foreign; }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

QTEST_MAIN(TstQmlSingletons)
#include "tst_qml_singletons.moc"
