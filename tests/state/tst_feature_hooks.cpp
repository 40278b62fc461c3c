// Small pieces of other features that hang on the signed-in user: the reaction strip's
// pills and the detail of an application the user does not follow.
#include "signed_in_fixture.h"
#include "state/applications.h"
#include "state/reactions.h"

using namespace velmora;
using velmora::fake::FakeRequest;
using velmora::test::runTask;

// Lets the optional user be a column of a data table, as addColumn and QFETCH go through Qt's meta
// types.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestFeatureHooks : public QObject {
    Q_OBJECT

    test::SignedInFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // An empty user stands for being signed out. An empty `selected` means that no pill is marked
    // as the user's own.
    void reactionPills_data()
    {
        QTest::addColumn<QString>("interactions");
        QTest::addColumn<std::optional<qint64>>("user");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("selected");
        // Users 7 and 9 chose the same emoji, so it counts 2, and it is selected because 9 is the
        // one looking.
        QTest::newRow("counted in order, own selected")
            << R"({"reactions":{"7":"👍","9":"👍","12":"😢"}})" << std::optional<qint64>(9)
            << QStringList{"👍 2", "😢 1"} << "👍";
        QTest::newRow("the party popper after the thumbs-up")
            << R"({"reactions":{"7":"👍","9":"👍","12":"🎉"}})" << std::optional<qint64>(9)
            << QStringList{"👍 2", "🎉 1"} << "👍";
        // User 1's heart lacks the variation selector, so it is neither counted nor selected; only
        // user 2's makes a pill.
        QTest::newRow("a heart without its selector is another emoji")
            << R"({"reactions":{"1":"❤","2":"❤️"}})" << std::optional<qint64>(1) << QStringList{"❤️ 1"} << "";
        // The pills keep one order of their own, whichever user id comes first in the record.
        QTest::newRow("fixed order, not map order")
            << R"({"reactions":{"1":"😢","2":"🎉","3":"❤️"}})" << std::optional<qint64>(5)
            << QStringList{"❤️ 1", "🎉 1", "😢 1"} << "";
        // 🙂 has no pill and the number 3 is no text, so just user 8's 😮 is left. User 7's own 🙂
        // selects nothing.
        QTest::newRow("other emoji count nowhere")
            << R"({"reactions":{"7":"🙂","8":"😮","9":3}})" << std::optional<qint64>(7) << QStringList{"😮 1"}
            << "";
        QTest::newRow("signed out") << R"({"reactions":{"7":"👍"}})" << std::optional<qint64>() << QStringList{"👍 1"}
                                    << "";
        QTest::newRow("no reactions") << R"({"reactions":null})" << std::optional<qint64>(7) << QStringList{} << "";
        QTest::newRow("empty record") << "{}" << std::optional<qint64>(7) << QStringList{} << "";
    }
    void reactionPills()
    {
        QFETCH(QString, interactions);
        QFETCH(std::optional<qint64>, user);
        QFETCH(QStringList, labels);
        QFETCH(QString, selected);
        const ReactionStripModel strip = reactionStrip(parseJson(interactions), user);
        QStringList shown;
        for (const ReactionPill &pill : strip.pills)
            shown << pill.label();
        QCOMPARE(shown, labels);
        // Turns a missing selection into the empty text used in the table.
        QCOMPARE(strip.selected.value_or(QString()), selected);
    }

    void unfollowedApplicationDetailIsFetchedPerUser()
    {
        QStringList asked;
        f.service->on(
            QStringLiteral("user@qel_service_user_detail"),
            [&](const FakeRequest &r) {
                // One entry per request, with its user, so a repeated fetch or one made as the
                // wrong user would show in the comparison.
                asked << r.userId + QLatin1Char(':') + jsonText(jsonField(r.query, "public_id"));
                return Json{{"public_id", jsonField(r.query, "public_id")}, {"name", "小店"}};
            },
            true);
        f.signIn(QStringLiteral("7"));
        // Listening and reading go through this one provider for app-1, so they see the same
        // state.
        const auto &detail = unfollowedPublicProvider(QStringLiteral("app-1"));
        auto watch = f.container->listen(detail, [](const AsyncValue<Json> &) {});
        QTRY_VERIFY(f.read(detail).hasValue());
        QCOMPARE(jsonText(jsonField(f.read(detail).value(), "name")), QStringLiteral("小店"));
        QCOMPARE(asked, QStringList{"7:app-1"});

        // The detail is not read again here: the listener keeps the provider in use, and the
        // change of user alone makes it fetch.
        f.signIn(QStringLiteral("8"));
        QTRY_COMPARE(asked, (QStringList{"7:app-1", "8:app-1"}));
    }
};

QTEST_GUILESS_MAIN(TestFeatureHooks)
#include "tst_feature_hooks.moc"
