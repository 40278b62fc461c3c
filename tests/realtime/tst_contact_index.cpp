// Contact sections from pinyin initials, pins first, "#" last.
#include "core/state/providers.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "realtime/contact_index.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <chrono>
#include <thread>
#include <QTest>

using namespace velmora;

namespace {

// "peer:name" or "peer:name:remark", separated by "|".
QList<Contact> contacts(const QString &pattern)
{
    QList<Contact> out;
    for (const QString &item : pattern.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        Contact c;
        c.peerId = parts[0].toLongLong();
        c.id = c.peerId + 1000;
        c.name = parts.value(1);
        if (parts.size() > 2)
            c.remark = parts[2];
        out << c;
    }
    return out;
}

// "letter=peer,peer;letter=peer"
QString describe(const QList<ContactSection> &sections)
{
    QStringList out;
    for (const ContactSection &section : sections) {
        QStringList ids;
        for (const Contact &c : section.contacts)
            ids << QString::number(c.peerId);
        out << section.letter + QLatin1Char('=') + ids.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

} // namespace

// A store in the folder whose pins hold person 3, pinned at 10.
static std::shared_ptr<ChatDatabase> storeWithPinOf3(const QTemporaryDir &dir)
{
    auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
    test::runTask(db->ready());
    test::runTask(db->putValue(QStringLiteral("contacts.pinned"), QStringLiteral(R"({"3":10})")));
    return db;
}

class TestContactIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sortKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("key");
        QTest::newRow("han") << "张三" << "" << "ZHANGSAN";
        QTest::newRow("mixed") << "李Lei 2号" << "" << "LILEI 2HAO";
        QTest::newRow("remark wins") << "Zoe" << "  阿明 " << "AMING";
        QTest::newRow("blank remark") << " 王五 " << "   " << "WANGWU";
        QTest::newRow("latin lower") << "lin" << "" << "LIN";
        QTest::newRow("emoji") << "😀小鱼" << "" << "😀XIAOYU";
    }
    void sortKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, remark);
        QFETCH(QString, key);
        Contact c;
        c.name = name;
        if (!remark.isEmpty())
            c.remark = remark;
        QCOMPARE(contactSortKey(c), key);
    }

    void sections_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("pins"); // "peer@time,…"
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("letters then hash")
            << "1:张三|2:zoe|3:1st|4:😀|5:阿明|6:Émile" << "" << "A=5;Z=1,2;#=3,6,4";
        QTest::newRow("pins by time, not under their letter")
            << "1:张三|2:zoe|5:阿明" << "2@300,1@100,99@50" << "↑=1,2;A=5";
        QTest::newRow("only pinned") << "1:张三" << "1@5" << "↑=1";
        QTest::newRow("same name by person id") << "9:Lin|4:lin|7:林" << "" << "L=4,7,9";
        QTest::newRow("blank remark uses name") << "1:Bo: |2:Al" << "" << "A=2;B=1";
    }
    void sections()
    {
        QFETCH(QString, list);
        QFETCH(QString, pins);
        QFETCH(QString, expected);
        ContactPinMap pinMap;
        for (const QString &pin : pins.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = pin.split(QLatin1Char('@'));
            pinMap.insert(parts[0].toLongLong(), parts[1].toLongLong());
        }
        QCOMPARE(describe(buildContactIndex(contacts(list), pinMap)), expected);
    }

    void storedPins()
    {
        QCOMPARE(ContactPins::decode(std::nullopt), ContactPinMap{});
        QCOMPARE(ContactPins::decode(QStringLiteral("not json")), ContactPinMap{});
        const ContactPinMap expected{{7, 1700000000000}, {12, 5}};
        QCOMPARE(ContactPins::decode(QStringLiteral(R"({"7":1700000000000,"x":3,"9":"late","12":5,"4":1.5})")), expected);
    }

    void pinningIsStoredAndUndoneOnFailure()
    {
        QTemporaryDir dir;
        const std::shared_ptr<ChatDatabase> db = storeWithPinOf3(dir);
        ProviderContainer container;
        container.overrideWithValue(chatDatabaseProvider, db);
        QCOMPARE(test::runTask(container.future(contactPinsProvider)), (ContactPinMap{{3, 10}}));
        auto pins = container.notifier(contactPinsProvider);
        test::runTask(pins->setPinned(5, true));
        test::runTask(pins->setPinned(3, false));
        const ContactPinMap stored = ContactPins::decode(test::runTask(db->readValue(QStringLiteral("contacts.pinned"))));
        QCOMPARE(stored.keys(), QList<std::int64_t>{5});
        QCOMPARE(pins->state().valueOr({}), stored);

        // A write the store refuses leaves the pins as they were.
        test::runTask(db->closed());
        bool failed = false;
        try {
            test::runTask(pins->setPinned(8, true));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(pins->state().valueOr({}), stored);
    }

    // Pinning while the stored pins are still loading keeps them.
    void pinningBeforeTheStoredPinsLoadedMergesWithThem()
    {
        QTemporaryDir dir;
        const std::shared_ptr<ChatDatabase> db = storeWithPinOf3(dir);
        ProviderContainer container;
        container.overrideWithValue(chatDatabaseProvider, db);
        // The store is busy for a moment, so the stored pins are still on their way.
        QCoro::Task<int> busy = db->run([](ChatTransaction &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return 0;
        });
        auto pins = container.notifier(contactPinsProvider);
        QVERIFY(pins->state().isLoading());
        test::runTask(pins->setPinned(5, true));
        test::runTask(std::move(busy));
        const ContactPinMap stored = ContactPins::decode(test::runTask(db->readValue(QStringLiteral("contacts.pinned"))));
        QCOMPARE(stored.keys(), (QList<std::int64_t>{3, 5}));
        QCOMPARE(stored.value(3), 10);
        QCOMPARE(pins->state().valueOr({}), stored);
    }
};

QTEST_GUILESS_MAIN(TestContactIndex)
#include "tst_contact_index.moc"
