/*
 * Checks how a stored privacy decision, the policy's version and the platform's own answer combine
 * into accepted or not. Each test gets a fresh preferences store; PrivacyConsent objects are built
 * on it with two hooks from NativeLog, one recording what the platform is told and one deciding
 * whether it still holds the consent. Building a second consent on the same store plays the part
 * of an app restart. The later tests put a WelcomeState on top and watch its busy flag, heading
 * and error while a decision is being saved or fails to save.
 */
#include "core/api/format_exception.h"
#include "core/storage/preferences.h"
#include "core/async/shared_result.h"
#include "privacy/legal_policy.h"
#include "privacy/privacy_consent.h"
#include "privacy/welcome_state.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Leaves out the "privacy" text on purpose and ends the information list with a bare number, so
// policyDocuments() can check that a missing text reads as empty and that an entry which is no
// object is skipped.
LegalPolicy policy(const char *version)
{
    Json document = {{"version", version},
                     {"summary", "摘要"},
                     {"terms", "协议正文"},
                     {"information", Json::array({Json{{"name", "账号"}, {"detail", "用于登录"}},
                                                  Json{{"name", "设备"}, {"detail", "用于安全"}}, Json(3)})}};
    return LegalPolicy(document);
}

// Records what the platform was told.
struct NativeLog {
    // One entry per call of the sync hook, in call order. A consent's load() adds one too, so
    // tests that count entries must include it or clear the list first.
    std::vector<bool> told;
    // What the status hook answers; set it to false before load() to play a platform that no
    // longer holds the consent.
    bool holds = true;
    PrivacyConsent::SyncHook sync()
    {
        // The lambda keeps a pointer to this log, not a copy, so the log must stay at its address
        // while a consent uses the hook. Resetting it by assignment keeps that true.
        return [this](bool accepted, QString) -> QCoro::Task<> {
            told.push_back(accepted);
            co_return;
        };
    }
    PrivacyConsent::StatusHook status()
    {
        return [this]() -> QCoro::Task<bool> { co_return holds; };
    }
};

} // namespace

class TestPrivacyConsent : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<Preferences> prefs;
    NativeLog native;

    // Returns a consent that has already loaded, so the platform has been told once by the time a
    // test gets it. The store is shared through prefs, which lets a second call see what the first
    // one saved.
    std::unique_ptr<PrivacyConsent> consent(const char *version)
    {
        auto c = std::make_unique<PrivacyConsent>(prefs, policy(version), native.sync(), native.status());
        runTask(c->load());
        return c;
    }
    // A store whose folder cannot exist (its parent is a file) refuses every write.
    void useRefusingPreferences()
    {
        // The path set below needs a folder at this name; with a plain file there the folder
        // cannot be created.
        QFile blocker(dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("blocker/preferences.json")));
    }
    // Gives nullopt for a key that is absent, which is how the tests tell a removed decision from
    // one that is still recorded.
    std::optional<QString> stored(const char *key) const { return prefs->string(QString::fromLatin1(key)); }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer removes the previous test's folder, so no decision carries over.
        // The folder has to exist before the store is opened in it.
        dir = std::make_unique<QTemporaryDir>();
        prefs = Preferences::open(dir->filePath(QStringLiteral("preferences.json")));
        native = {};
    }

    void policyDocuments()
    {
        const LegalPolicy p = policy("3");
        QCOMPARE(p.version(), QStringLiteral("3"));
        QCOMPARE(p.text(QStringLiteral("privacy")), QString());
        QCOMPARE(policyDocumentBody(p, QStringLiteral("terms")), QStringLiteral("协议正文"));
        // Each entry becomes name, newline, detail, with a blank line between entries; the
        // trailing 3 leaves no trace.
        QCOMPARE(policyDocumentBody(p, QStringLiteral("information")),
                 QStringLiteral("账号\n用于登录\n\n设备\n用于安全"));
        QCOMPARE(policyDocumentBody(p, QStringLiteral("components")), QString());
        QCOMPARE(policyDocumentTitle(QStringLiteral("permissions")),
                 QStringLiteral("系统权限与后台行为说明"));
        QCOMPARE(policyDocumentTitle(QStringLiteral("other")), QStringLiteral("隐私说明"));
        QVERIFY_THROWS_EXCEPTION(FormatException, LegalPolicy{Json::array()});
        // Neither a list at the top level nor an object with a numeric version and no texts makes
        // a policy; both throw.
        QVERIFY_THROWS_EXCEPTION(FormatException, LegalPolicy(Json{{"version", 2}}));

        // The shipped policy has a version and every document.
        const LegalPolicy shipped =
            loadLegalPolicy(velmora::test::sourcePath(u"assets/legal/policy.json"));
        QVERIFY(!shipped.version().isEmpty());
        QVERIFY(!shipped.text(QStringLiteral("summary")).isEmpty());
        // The qualifier is needed: inside this class the plain name finds the test slot, which
        // hides the free function.
        for (const PolicyDocument &d : velmora::policyDocuments())
            QVERIFY2(!policyDocumentBody(shipped, d.key).isEmpty(), qPrintable(d.key));

        PolicyDocumentsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.data(model.index(0), PolicyDocumentsModel::KeyRole),
                 QVariant(QStringLiteral("terms")));
        QCOMPARE(model.data(model.index(4), PolicyDocumentsModel::TitleRole),
                 QVariant(QStringLiteral("第三方组件与信息共享清单")));
    }

    // Every row becomes one run of storedDecisionAtStart() against policy version 2. An acceptance
    // counts when it names that same version and the platform still holds it, so "1" fails by
    // version and "2" with platformHolds false fails by the platform.
    void storedDecisionAtStart_data()
    {
        QTest::addColumn<QString>("acceptedVersion"); // empty: none stored
        QTest::addColumn<bool>("platformHolds");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<std::vector<bool>>("told");
        QTest::newRow("first start") << QString() << true << false << std::vector<bool>{false};
        QTest::newRow("this version") << QStringLiteral("2") << true << true << std::vector<bool>{true};
        QTest::newRow("earlier version") << QStringLiteral("1") << true << false << std::vector<bool>{false};
        QTest::newRow("platform withdrew")
            << QStringLiteral("2") << false << false << std::vector<bool>{false};
    }
    void storedDecisionAtStart()
    {
        QFETCH(QString, acceptedVersion);
        QFETCH(bool, platformHolds);
        QFETCH(bool, accepted);
        QFETCH(std::vector<bool>, told);
        if (!acceptedVersion.isEmpty())
            QVERIFY(prefs->setString(QStringLiteral("privacy.accepted_version"), acceptedVersion));
        native.holds = platformHolds;
        auto c = consent("2");
        QCOMPARE(c->accepted(), accepted);
        QVERIFY(native.told == told);
    }

    void acceptAndDecline()
    {
        // A refusal of version 1 must not count against version 2, which is asked about afresh.
        QVERIFY(prefs->setString(QStringLiteral("privacy.declined_version"), QStringLiteral("1")));
        auto c = consent("2");
        QSignalSpy changes(c.get(), &PrivacyConsent::changed);
        QVERIFY(!c->isDeclined());

        runTask(c->accept());
        QVERIFY(c->accepted());
        QCOMPARE(stored("privacy.accepted_version"), QStringLiteral("2"));
        QCOMPARE(stored("privacy.declined_version"), std::nullopt);
        QCOMPARE(changes.size(), 1);

        // Withdrawal: told at once, then recorded for this version.
        runTask(c->decline());
        QVERIFY(!c->accepted());
        QVERIFY(c->isDeclined());
        QCOMPARE(stored("privacy.accepted_version"), std::nullopt);
        QCOMPARE(stored("privacy.declined_version"), QStringLiteral("2"));
        // The decline adds two signals to the accept's one, as it takes effect first and is
        // recorded afterwards.
        QCOMPARE(changes.size(), 3);
        // The first false comes from load(), the other two from accept and decline. The extra
        // parentheses keep the commas in the braces from splitting the macro's argument.
        QVERIFY((native.told == std::vector<bool>{false, true, false}));

        // A restart keeps the decision.
        QVERIFY(!consent("2")->accepted());
        runTask(c->accept());
        auto again = consent("2");
        QVERIFY(again->accepted());
    }

    void unsavedDecisionsFail()
    {
        useRefusingPreferences();
        auto c = consent("2");
        // Drops the entry made by load(), leaving just what accept() tells the platform.
        native.told.clear();
        try {
            runTask(c->accept());
            QFAIL("accept should fail");
        } catch (const PrivacyConsentError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("无法保存隐私选择，请重试"));
        }
        QVERIFY(!c->accepted());
        // The platform hears the acceptance before the save is tried, and a failed save has to
        // take it back: true, then false.
        QVERIFY((native.told == std::vector<bool>{true, false}));
        // A withdrawal that cannot be recorded says so, and this run stays offline anyway.
        QVERIFY_THROWS_EXCEPTION(PrivacyConsentError, runTask(c->decline()));
        QVERIFY(!c->accepted());
    }

    void consentScreen()
    {
        auto c = consent("2");
        WelcomeState screen;
        screen.setConsent(c.get());
        QCOMPARE(screen.heading(), QStringLiteral("使用前请了解我们的信息处理规则"));
        QCOMPARE(screen.summary(), QStringLiteral("摘要"));
        QVERIFY(screen.footer().startsWith(QStringLiteral("政策版本：2\n个人信息保护联系邮箱：")));

        // A second press while the first decision is saved does nothing.
        SharedResult<> gate;
        native = {};
        // Built without load(), which would call this hook as well while nothing has resolved the
        // gate yet. The hook holds its own copy of the gate, and resolving the local one has to
        // release it.
        c = std::make_unique<PrivacyConsent>(
            prefs, policy("2"), [gate](bool, QString) -> QCoro::Task<> { co_await gate; }, native.status());
        screen.setConsent(c.get());
        screen.decline();
        QVERIFY(screen.busy());
        // Must be ignored while the decline waits at the gate. If it were queued or run, the
        // consent would end up accepted and the heading below would differ.
        screen.accept();
        gate.resolve();
        QTRY_VERIFY(!screen.busy());
        QVERIFY(!c->accepted());
        QCOMPARE(screen.heading(), QStringLiteral("当前为离线阅读模式"));
        QCOMPARE(screen.error(), QString());
    }

    void consentScreenShowsAFailedSave()
    {
        useRefusingPreferences();
        auto c = consent("2");
        WelcomeState screen;
        screen.setConsent(c.get());
        screen.accept();
        QTRY_VERIFY(!screen.busy());
        QCOMPARE(screen.error(), QStringLiteral("无法保存选择，请重试。"));
        QVERIFY(!c->accepted());
    }
};

// The moc include that follows is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPrivacyConsent)
#include "tst_privacy_consent.moc"
