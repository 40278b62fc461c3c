/*
 * Takes the real start-up code through a first launch, the consent screen, sign-in and a
 * withdrawal of consent, then through two ways of failing. The engine, its window and the
 * temporary home are shared, and QTest runs the slots in the order they are declared: the
 * withdrawal needs the accepted consent and the session left by the first-start test. The failure
 * tests build their own AppStartup objects with other options, so the running app is not
 * disturbed.
 */
#include "app.h"
#include "core/state/providers.h"
#include "core/storage/app_folders.h"
#include "core/storage/preferences.h"
#include "core/storage/secure_store.h"
#include "privacy/privacy_consent.h"
#include "startup.h"
#include "state/session.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not owned here: it is the engine's root object and goes when the engine is reset.
    QQuickWindow *window = nullptr;

    QQuickItem *find(const char *name) const { return test::findItem(window, QString::fromLatin1(name)); }
    // The click lands on the item's centre in scene coordinates, which are the window's own. An
    // item of 200 by 40 placed at (100, 50) is clicked at (200, 70).
    void click(const char *name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, name);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void shoot(const QString &name)
    {
        test::saveScreenshot(window->grabWindow(), QStringLiteral("startup"), name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A first start on a machine that has never run the app.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        // Both variables are set before initializeApp looks up its folders, so the product folders
        // land in the temporary home and not in the real user's.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        // The renderer has to be chosen before the first window exists; the software one lets the
        // window be grabbed without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    void productNameOfTheNotifications_data()
    {
        QTest::addColumn<QString>("stored"); // empty: none
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("name");
        QTest::newRow("stored English over a Chinese system") << "en" << QStringList{"zh-CN"} << "Qimu Linli";
        // French is no language of the product, so the search moves on to the second entry and
        // finds Chinese. In the next row there is no second entry and the name falls back to the
        // English one.
        QTest::newRow("system French then Chinese") << "" << QStringList{"fr-FR", "zh-Hans-CN"} << "栖木邻里";
        QTest::newRow("system French only") << "" << QStringList{"fr-FR"} << "Qimu Linli";
        QTest::newRow("stored Chinese") << "zh" << QStringList{"en-US"} << "栖木邻里";
    }
    void productNameOfTheNotifications()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, system);
        QFETCH(QString, name);
        // The empty string in the table stands for no stored choice and is turned into nullopt
        // here, so that the system list decides.
        QCOMPARE(alertsProductName(stored.isEmpty() ? std::nullopt : std::optional<QString>(stored), system),
                 name);
    }

    void firstStartShowsTheGateThenTheLaunchPageThenSignIn()
    {
        QTest::ignoreMessage(QtInfoMsg, "Start-up finished; showing the privacy consent screen");
        engine = std::make_unique<QQmlApplicationEngine>();
        initializeApp(*engine);
        QTRY_COMPARE(AppStartup::instance().phase(), AppStartup::Phase::Ready);
        // Only the product folders exist; nothing was migrated, nothing of the app was built.
        QVERIFY(QFileInfo(productDataFolder()).isDir());
        QVERIFY(QFileInfo(productConfigFolder()).isDir());
        QVERIFY(!QFileInfo::exists(QDir(productDataFolder()).filePath(QStringLiteral(".legacy-migrated"))));
        QVERIFY(!AppStartup::instance().consent()->accepted());

        auto secure = std::make_shared<MemorySecureStore>();
        secure->setStalled(true); // the session stays unknown until the store answers
        // Replaced after start-up and before consent, while the session provider does not exist
        // yet, so the session will read this store when it is first built.
        ProviderContainer::current()->overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));

        engine->load(appRootUrl());
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        followPageBackground(*window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(find("privacyWelcome"));
        QVERIFY(!find("authorizedApp"));
        // Until consent is given, even the session provider has not been created, so nothing has
        // asked for stored credentials through it.
        QVERIFY(!ProviderContainer::current()->exists(sessionProvider));
        shoot(QStringLiteral("1-consent"));

        click("privacyAccept");
        QTRY_VERIFY(find("launchPage"));
        QVERIFY(!find("privacyWelcome"));
        QTest::qWait(700); // for the picture: the spinner shows once the load takes longer
        shoot(QStringLiteral("2-launch"));

        // The store now answers and is empty, so the session resolves to signed out and the launch
        // page gives way to sign-in.
        secure->setStalled(false);
        QTRY_VERIFY(find("authPage"));
        QVERIFY(!find("launchPage"));
        shoot(QStringLiteral("3-sign-in"));

        // The acceptance is stored: the next start goes straight to the app.
        AppStartup restart{StartupOptions{}};
        // A second AppStartup with default options stands in for the next launch: it reads the
        // same folders and finds the acceptance there.
        runTask(restart.run());
        QCOMPARE(restart.phase(), AppStartup::Phase::Ready);
        QVERIFY(restart.consent()->accepted());
    }

    void withdrawalDisposesTheApp()
    {
        QVERIFY(ProviderContainer::current()->exists(sessionProvider));
        // Declining takes the app's items down first; the session provider is disposed after that,
        // hence the second wait below.
        runTask(AppStartup::instance().consent()->decline());
        QTRY_VERIFY(find("privacyWelcome"));
        QVERIFY(!find("authorizedApp"));
        QTRY_VERIFY(!ProviderContainer::current()->exists(sessionProvider));
        // Accepting again builds the app from scratch.
        click("privacyAccept");
        QTRY_VERIFY(find("authPage"));
    }

    void migrationFailureDoesNotStopStartUp()
    {
        // A plain file takes the place of a parent folder, so blocker/com.kestrio beneath it
        // cannot be created and the migration has to fail.
        QFile blocker(home.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        StartupOptions options;
        options.folders = [this] {
            return MakerFolders{home.filePath(QStringLiteral("blocker/com.kestrio")),
                                home.filePath(QStringLiteral("other-config/com.kestrio"))};
        };
        AppStartup startup(options);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Windows data migration failed: ")));
        QTest::ignoreMessage(QtInfoMsg, "Start-up finished; showing the privacy consent screen");
        runTask(startup.run());
        QCOMPARE(startup.phase(), AppStartup::Phase::Ready);
        // The folders are other ones than in the earlier tests, so the acceptance stored there is
        // not found.
        QVERIFY(!startup.consent()->accepted());
    }

    void missingPolicyIsReported()
    {
        StartupOptions options;
        options.policyPath = home.filePath(QStringLiteral("no-policy.json"));
        AppStartup startup(options);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Start-up failed: ")));
        runTask(startup.run());
        QCOMPARE(startup.phase(), AppStartup::Phase::Failed);
        QVERIFY(!startup.failure().isEmpty());
        // After a failed start there is no consent object at all, so callers have to look at the
        // phase before they use it.
        QVERIFY(!startup.consent());
    }

    void cleanupTestCase() { engine.reset(); }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
