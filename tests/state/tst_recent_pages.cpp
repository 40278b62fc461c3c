/*
 * Checks the list of recent pages that is kept as one JSON array in the account's database:
 * lenient reading, the size limit, pinning, removal and the order of writes. A fixture puts raw
 * text into a temporary database before the provider first loads, and tests then act through the
 * provider's notifier. They compare the published list with the text in the database, since a
 * change has to reach both. The database itself comes from a notifier that can be switched, which
 * makes the list load again from another store as it would for another account.
 */
#include "core/json/json.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "state/recent_pages.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kKey = QString::fromLatin1(RecentPages::kKey);

// `pinnedAt` is pasted in as raw JSON, so the caller chooses the type: `7` gives a number, `"7"`
// with its quotes a string, and the default a JSON null.
QString page(const QString &url, qint64 at, const QString &pinnedAt = QStringLiteral("null"))
{
    return QStringLiteral("{\"url\":\"%1\",\"title\":\"t\",\"at\":%2,\"pinned_at\":%3}").arg(url).arg(at).arg(pinnedAt);
}

// Which store the account has; switching it is what signing in as another account does.
class StoreChoice : public Notifier<std::shared_ptr<ChatDatabase>> {
public:
    // The provider creates the notifier itself, so the starting database is handed over through
    // the static `first`. It has to be set before the provider is first read.
    std::shared_ptr<ChatDatabase> build(Ref &) override { return first; }
    // setState notifies whatever watches this provider, here the overridden chatDatabaseProvider,
    // and through it the recent pages.
    void choose(std::shared_ptr<ChatDatabase> db) { setState(std::move(db)); }
    static inline std::shared_ptr<ChatDatabase> first;
};
const NotifierProvider<StoreChoice> storeChoiceProvider{"storeChoiceProvider"};

// `dir` is declared first so that the folder exists when the initializer of `db` opens a file in
// it, and so that it is destroyed last.
struct Fixture {
    QTemporaryDir dir;
    ProviderContainer container;
    std::shared_ptr<ChatDatabase> db = open(QStringLiteral("a.sqlite"));

    // The text is stored as given, without parsing, so a test can seed malformed JSON. It is
    // written before anything loads the list.
    explicit Fixture(const std::optional<QString> &stored)
    {
        if (stored)
            runTask(db->putValue(kKey, *stored));
        // A later fixture overwrites this shared value. An earlier one keeps its own database once
        // its container has loaded.
        StoreChoice::first = db;
        container.overrideWith(chatDatabaseProvider, [](Ref &ref) { return ref.watch(storeChoiceProvider); });
    }
    std::shared_ptr<ChatDatabase> open(const QString &name)
    {
        auto store = std::make_shared<ChatDatabase>(dir.filePath(name));
        runTask(store->ready());
        return store;
    }
    // Waits for the load to finish. After a switch of store it gives the list of the new one.
    RecentPageList load() { return runTask(container.future(recentPagesProvider)); }
    std::shared_ptr<RecentPages> pages() { return container.notifier(recentPagesProvider); }
    // Reads the database directly, so it shows what was really written and not what the provider
    // published.
    Json stored() { return parseJson(runTask(db->readValue(kKey)).value_or(QString())); }
};

QStringList urlsOf(const RecentPageList &pages)
{
    QStringList urls;
    for (const RecentPage &p : pages)
        urls << p.url.toString();
    return urls;
}

} // namespace

class TestRecentPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsLeniently_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<qint64>("pinnedAt"); // 0: unpinned
        QTest::newRow("https") << page(QStringLiteral("https://a.cn/x"), 1) << true << qint64(0);
        // Differs from the row above only in the scheme, so the scheme alone drops it.
        QTest::newRow("http") << page(QStringLiteral("http://a.cn/x"), 1) << false << qint64(0);
        QTest::newRow("no host") << page(QStringLiteral("https:///x"), 1) << false << qint64(0);
        // The visit time must be a JSON number; the text "1" is not converted and the page is
        // dropped.
        QTest::newRow("at as text") << QStringLiteral("{\"url\":\"https://a.cn\",\"at\":\"1\"}") << false << qint64(0);
        QTest::newRow("no at") << QStringLiteral("{\"url\":\"https://a.cn\"}") << false << qint64(0);
        QTest::newRow("not an object") << QStringLiteral("\"https://a.cn\"") << false << qint64(0);
        // A bad title, unlike a bad visit time, does not cost the page its place.
        QTest::newRow("title not text") << QStringLiteral("{\"url\":\"https://a.cn\",\"title\":5,\"at\":1}") << true
                                        << qint64(0);
        QTest::newRow("pinned") << page(QStringLiteral("https://a.cn"), 1, QStringLiteral("7")) << true << qint64(7);
        // Pin times of zero, below zero or of the wrong type leave the page in the list, unpinned.
        QTest::newRow("pinned at 0") << page(QStringLiteral("https://a.cn"), 1, QStringLiteral("0")) << true
                                     << qint64(0);
        QTest::newRow("pinned at -5") << page(QStringLiteral("https://a.cn"), 1, QStringLiteral("-5")) << true
                                      << qint64(0);
        QTest::newRow("pinned at \"7\"") << page(QStringLiteral("https://a.cn"), 1, QStringLiteral("\"7\"")) << true
                                         << qint64(0);
    }
    void readsLeniently()
    {
        QFETCH(QString, element);
        QFETCH(bool, kept);
        QFETCH(qint64, pinnedAt);
        const std::optional<RecentPage> read = RecentPage::fromJson(parseJson(element));
        QCOMPARE(read.has_value(), kept);
        if (!read)
            return;
        // An unpinned page counts as 0 here, matching the column. The null check on the written
        // form below covers the same case from the other side.
        QCOMPARE(read->pinnedAt.value_or(0), pinnedAt);
        // Written back it reads the same.
        QCOMPARE(RecentPage::fromJson(read->toJson()), read);
        QVERIFY(read->toJson()["pinned_at"].is_null() == !pinnedAt);
    }

    // 35 visits and 2 pins: both pins (earliest first) and the 30 newest visits; the next write
    // stores those 32, pins as numbers and the rest as null.
    void keepsEveryPinAndThe30Newest()
    {
        QStringList elements;
        // The number serves as both name and visit time, so v35 is the newest visit.
        for (int i = 1; i <= 35; ++i)
            elements << page(QStringLiteral("https://v%1.cn").arg(i), i);
        // The early pin has visit time 0, older than every visit, and is still kept: pins do not
        // compete for the 30 places. Pins are ordered by pin time, 200 before 900, not by visit
        // time.
        elements << page(QStringLiteral("https://late.cn"), 100, QStringLiteral("900"))
                 << page(QStringLiteral("https://early.cn"), 0, QStringLiteral("200"));
        Fixture f(QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']'));
        const RecentPageList loaded = f.load();
        QCOMPARE(loaded.size(), 32);
        QCOMPARE(urlsOf(loaded).mid(0, 4),
                 (QStringList{"https://early.cn", "https://late.cn", "https://v35.cn", "https://v34.cn"}));
        // The 30 newest of 35 are v35 down to v6, so v5 to v1 are dropped.
        QCOMPARE(loaded.last().url.toString(), QStringLiteral("https://v6.cn"));

        // The page is not in the list, yet the call still writes, and this stores the trimmed
        // list.
        runTask(f.pages()->remove(QUrl(QStringLiteral("https://nowhere.cn"))));
        const Json stored = f.stored();
        QCOMPARE(stored.size(), std::size_t(32));
        // Index 0 is the early pin; index 2 is v35, the first unpinned page after the two pins.
        QVERIFY(stored[0]["pinned_at"] == Json(200));
        QVERIFY(stored[2]["pinned_at"].is_null());
    }

    void pinsUnpinsAndDeletesEveryEqualPage()
    {
        const QString a = QStringLiteral("https://a.cn");
        // The same address appears twice, once pinned at 42 and once as a plain visit.
        Fixture f(QLatin1Char('[') +
                  QStringList{page(a, 5, QStringLiteral("42")), page(QStringLiteral("https://b.cn"), 4), page(a, 3)}.join(
                      QLatin1Char(',')) +
                  QLatin1Char(']'));
        QCOMPARE(f.load().size(), 3);
        auto pages = f.pages();

        // Pinning again keeps the pin time of the one already pinned; the other takes now.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        runTask(pages->setPinned(QUrl(a), true));
        RecentPageList now = pages->state().valueOr({});
        QCOMPARE(now[0].pinnedAt, std::optional<qint64>(42));
        // An empty optional compares less than any number, so this also fails if the second entry
        // was left unpinned.
        QVERIFY(now[1].url == QUrl(a) && now[1].pinnedAt >= before);

        runTask(pages->setPinned(QUrl(a), false));
        QVERIFY(f.stored()[0]["pinned_at"].is_null());
        // With no pins left the order is by visit time again: 5, 4, 3.
        QCOMPARE(urlsOf(pages->state().valueOr({})), (QStringList{a, "https://b.cn", a}));

        runTask(pages->remove(QUrl(a)));
        QCOMPARE(urlsOf(pages->state().valueOr({})), QStringList{"https://b.cn"});
        QCOMPARE(f.stored().size(), std::size_t(1));
    }

    // Malformed: an empty list and one line; the stored text stays until a change writes.
    void malformedStoreShowsEmptyUntilAChange()
    {
        Fixture f(QStringLiteral("[{"));
        // Has to be announced before the load. Qt Test also fails the test if the message never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, "Recent pages: web.recent is not valid JSON");
        QVERIFY(f.load().isEmpty());
        QCOMPARE(runTask(f.db->readValue(kKey)), std::optional<QString>(QStringLiteral("[{")));
        // Pinning an address that is not in the list adds nothing, but it replaces the malformed
        // text with an empty array.
        runTask(f.pages()->setPinned(QUrl(QStringLiteral("https://a.cn")), true));
        QCOMPARE(runTask(f.db->readValue(kKey)), std::optional<QString>(QStringLiteral("[]")));

        Fixture object(QStringLiteral("{\"url\":\"https://a.cn\",\"at\":1}"));
        QVERIFY(object.load().isEmpty()); // not an array: empty, without a line
    }

    // Writes apply in order, each on the previous result; one asked for under the previous
    // account publishes nothing once the account changed.
    void writesQueueAndStopAtAnAccountSwitch()
    {
        Fixture f(QLatin1Char('[') + page(QStringLiteral("https://a.cn"), 2) + QLatin1Char(',') +
                  page(QStringLiteral("https://b.cn"), 1) + QLatin1Char(']'));
        QCOMPARE(f.load().size(), 2);
        auto pages = f.pages();
        // Both writes are started before either is awaited. Awaiting only the second shows that it
        // finishes after the first.
        auto first = pages->setPinned(QUrl(QStringLiteral("https://b.cn")), true);
        auto second = pages->remove(QUrl(QStringLiteral("https://a.cn")));
        runTask(std::move(second));
        QVERIFY(first.isReady());
        QCOMPARE(urlsOf(pages->state().valueOr({})), QStringList{"https://b.cn"});
        // Still pinned after the removal, so the second write worked on the result of the first
        // and not on the list as loaded.
        QVERIFY(pages->state().valueOr({}).first().pinned());

        const std::shared_ptr<ChatDatabase> other = f.open(QStringLiteral("b.sqlite"));
        runTask(other->putValue(kKey, QLatin1Char('[') + page(QStringLiteral("https://other.cn"), 9) + QLatin1Char(']')));
        // Started under the first database and left unawaited while the store is switched.
        auto stale = pages->remove(QUrl(QStringLiteral("https://b.cn")));
        f.container.notifier(storeChoiceProvider)->choose(other);
        QCOMPARE(urlsOf(f.load()), QStringList{"https://other.cn"});
        runTask(std::move(stale));
        // Had the stale removal published its result, the new account's list would have been
        // replaced by an empty one.
        QCOMPARE(urlsOf(f.pages()->state().valueOr({})), QStringList{"https://other.cn"});
        QCOMPARE(parseJson(runTask(other->readValue(kKey)).value_or(QString())).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestRecentPages)
#include "tst_recent_pages.moc"
