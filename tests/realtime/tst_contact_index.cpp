// Contact sections from pinyin initials, pins first, "#" last.
#include "core/state/providers.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "realtime/contact_index.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <algorithm>
#include <numeric>
#include <QTemporaryDir>
#include <chrono>
#include <thread>
#include <QTest>

#include <unicode/translit.h>
#include <unicode/unistr.h>

using namespace velmora;

namespace {

// "peer:name" or "peer:name:remark", separated by "|".
QList<Contact> contacts(const QString &pattern)
{
    // Nothing is checked: each item must start with a number, and a missing name becomes empty. A
    // trailing colon still counts as a remark, so "1:Bo: " gives the remark " " while "5:阿明"
    // leaves the remark unset.
    QList<Contact> out;
    for (const QString &item : pattern.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        Contact c;
        c.peerId = parts[0].toLongLong();
        // The two ids differ, so a pin looked up by id instead of peerId would find nothing and
        // the pinned rows of sections() would fail.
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
        // Letters and peers keep the order of the index, so one string comparison checks grouping,
        // section order and order within a section.
        out << section.letter + QLatin1Char('=') + ids.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

// The spelling as it is without any cache: every run of Han characters through the
// transliterator whole, spaces dropped, what it cannot spell as "#".
QString spelledWhole(const QString &text)
{
    // Built on the first call and kept for the whole run, because thousands of names are spelled.
    // Han-Latin gives syllables with tone marks, and Latin-ASCII then strips the marks.
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    const auto isHan = [](char32_t c) { return QChar::script(c) == QChar::Script_Han; };
    const auto spell = [&](const QString &run) {
        // The length is in UTF-16 units, not characters: a character such as 𠀀 takes two.
        icu::UnicodeString u(reinterpret_cast<const UChar *>(run.utf16()), int32_t(run.size()));
        transliterator->transliterate(u);
        QString out;
        for (const char32_t c :
             QString::fromUtf16(reinterpret_cast<const char16_t *>(u.getBuffer()), u.length()).toUcs4()) {
            // The transliterator puts spaces between syllables, so 重庆 comes back as "chong qing"
            // and is joined to "chongqing". Only spaces inside a Han run pass here; the one in
            // "李Lei 2号" is copied by the outer loop and stays.
            if (!QChar::isSpace(c))
                out += isHan(c) ? QStringLiteral("#") : QString::fromUcs4(&c, 1);
        }
        return out;
    };
    QString out;
    QString run;
    for (const char32_t c : text.toUcs4()) {
        if (isHan(c)) {
            run += QString::fromUcs4(&c, 1);
            continue;
        }
        // The pending run has to go out before the character that ended it, or the text would
        // change order. The exchange also empties run for the next stretch.
        if (!run.isEmpty())
            out += spell(std::exchange(run, QString()));
        out += QString::fromUcs4(&c, 1);
    }
    // A name that ends in Han has no later character to flush its last run.
    if (!run.isEmpty())
        out += spell(run);
    return out;
}

} // namespace

// A store in the folder whose pins hold person 3, pinned at 10.
static std::shared_ptr<ChatDatabase> storeWithPinOf3(const QTemporaryDir &dir)
{
    // Each step is waited for, so the pins are on disk when this returns. The file lives in dir,
    // which deletes its folder when destroyed; callers declare it before the store so that it goes
    // last.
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
        // Only the Han parts are spelled; the Latin text, the digit and the inner space stay, and
        // the whole key is upper-cased.
        QTest::newRow("mixed") << "李Lei 2号" << "" << "LILEI 2HAO";
        // A remark takes the place of the name and is trimmed first.
        QTest::newRow("remark wins") << "Zoe" << "  阿明 " << "AMING";
        // A remark of spaces counts as none, and the name used instead is trimmed as well.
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
        // An empty column leaves the remark unset, which is a different case from the "blank
        // remark" row, where it is set to spaces.
        if (!remark.isEmpty())
            c.remark = remark;
        QCOMPARE(contactSortKey(c), key);
    }

    // Characters are spelled once and kept; what a name spells to (and so its letter and
    // place) is what the whole name through the transliterator gives, also where a rule reads
    // two characters together (重庆, 沈阳) and for the same character in other names after it.
    void spellingIsTheWholeNamesSpelling()
    {
        // Order matters here: 重庆 is spelled before 重 and 庆重, so a reading kept from the pair and
        // wrongly reused alone would show in the names after it. 𠀀 and 𪚥 lie outside the 16-bit
        // range and test surrogate pairs.
        QStringList names{QStringLiteral("重庆"), QStringLiteral("重"), QStringLiteral("庆重"),
                          QStringLiteral("沈阳"), QStringLiteral("沈"), QStringLiteral("沈一鸣"),
                          QStringLiteral("秘鲁"), QStringLiteral("藏文"), QStringLiteral("藏"),
                          QStringLiteral("张三"), QStringLiteral("李Lei 2号"), QStringLiteral("𠀀𪚥"),
                          QStringLiteral("長樂"), QStringLiteral("朱重八"), QStringLiteral("㐀丁")};
        // The fixed seed gives the same names on every run, so a failure can be repeated.
        QRandomGenerator random(57);
        for (int i = 0; i < 4000; ++i) {
            QString name;
            // Names are 2 to 4 characters long. bounded() leaves out its upper limit, hence the +
            // 1 that lets 0x9FFF itself be drawn.
            for (int n = 2 + int(random.bounded(3)); n > 0; --n)
                name += QChar(char16_t(0x4E00 + random.bounded(0x9FFF - 0x4E00 + 1)));
            names << name;
        }
        QStringList whole;
        for (const QString &name : names) {
            whole << spelledWhole(name);
            QCOMPARE(pinyinOf(name), whole.back());
            QCOMPARE(pinyinOf(name), whole.back()); // again, from what was kept
        }
        // The loop only compares two spellings with each other; this one is held against a fixed
        // text, so both being wrong in the same way would still fail.
        QCOMPARE(pinyinOf(QStringLiteral("重庆")), QStringLiteral("chongqing"));
        QCOMPARE(pinyinOf(QStringLiteral("沈阳")), spelledWhole(QStringLiteral("沈阳")));
        QList<Contact> list;
        for (int i = 0; i < names.size(); ++i) {
            Contact c;
            // Peer ids are the index in names plus one, which is how expectedOrder below gets from
            // a name back to its contact.
            c.peerId = i + 1;
            c.name = names[i];
            list << c;
        }
        const QList<ContactSection> sections = buildContactIndex(list, {});
        QStringList letters;
        QList<std::int64_t> order;
        for (const ContactSection &section : sections) {
            letters << section.letter;
            for (const Contact &c : section.contacts)
                order << c.peerId;
        }
        // The same order by the uncached keys.
        QList<int> expected(names.size());
        std::iota(expected.begin(), expected.end(), 0);
        // Names with equal keys must keep their index order, which is ascending peer id, the same
        // tie-break the index uses. An unstable sort could swap them and fail the test at random.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return whole[a].toUpper() < whole[b].toUpper();
        });
        QList<std::int64_t> expectedOrder;
        // The letters are taken from the result, so this compares which names a section holds and
        // in what order. The order of the sections themselves is covered by sections().
        for (const QString &letter : letters)
            for (const int i : expected) {
                // "chongqing" goes under C. A key that starts with anything outside A to Z, "#"
                // for an unspelled character included, goes under "#".
                const QChar first = whole[i].toUpper().front();
                const bool latin = first >= QLatin1Char('A') && first <= QLatin1Char('Z');
                if ((latin ? QString(first) : QStringLiteral("#")) == letter)
                    expectedOrder << i + 1;
            }
        QCOMPARE(order, expectedOrder);
    }

    void sections_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("pins"); // "peer@time,…"
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "" << "";
        // É is not folded to E, so Émile lands under "#". Within "#" the keys go by code unit: "1"
        // (0x31), then "É" (0xC9), then the emoji's surrogate (0xD83D), giving 3,6,4.
        QTest::newRow("letters then hash")
            << "1:张三|2:zoe|3:1st|4:😀|5:阿明|6:Émile" << "" << "A=5;Z=1,2;#=3,6,4";
        // The earlier pin comes first, so 1@100 precedes 2@300. Person 99 is pinned but not a
        // contact and is left out, and no empty Z section remains.
        QTest::newRow("pins by time, not under their letter")
            << "1:张三|2:zoe|5:阿明" << "2@300,1@100,99@50" << "↑=1,2;A=5";
        QTest::newRow("only pinned") << "1:张三" << "1@5" << "↑=1";
        // All three spell to LIN, so the peer id decides, not the order of the input.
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
        // No stored value and unreadable text both give an empty map instead of an error.
        QCOMPARE(ContactPins::decode(std::nullopt), ContactPinMap{});
        QCOMPARE(ContactPins::decode(QStringLiteral("not json")), ContactPinMap{});
        const ContactPinMap expected{{7, 1700000000000}, {12, 5}};
        // Bad entries are dropped one by one and the good ones kept: "x" is not a numeric id,
        // "late" is not a number and 1.5 is not whole. The time for 7 needs 64 bits.
        QCOMPARE(ContactPins::decode(QStringLiteral(R"({"7":1700000000000,"x":3,"9":"late","12":5,"4":1.5})")), expected);
    }

    void pinningIsStoredAndUndoneOnFailure()
    {
        QTemporaryDir dir;
        const std::shared_ptr<ChatDatabase> db = storeWithPinOf3(dir);
        ProviderContainer container;
        container.overrideWithValue(chatDatabaseProvider, db);
        // Waiting for the future makes sure the stored pins are loaded before the first change;
        // the next test covers the case where they are not.
        QCOMPARE(test::runTask(container.future(contactPinsProvider)), (ContactPinMap{{3, 10}}));
        auto pins = container.notifier(contactPinsProvider);
        test::runTask(pins->setPinned(5, true));
        test::runTask(pins->setPinned(3, false));
        const ContactPinMap stored = ContactPins::decode(test::runTask(db->readValue(QStringLiteral("contacts.pinned"))));
        // Only the keys are compared, since setPinned is given no time and the value for 5 is not
        // known here.
        QCOMPARE(stored.keys(), QList<std::int64_t>{5});
        QCOMPARE(pins->state().valueOr({}), stored);

        // A write the store refuses leaves the pins as they were.
        test::runTask(db->closed());
        bool failed = false;
        // The refused write has to surface as an exception from the task, and person 8 must not
        // stay in the state afterwards.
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
        // Guards the setup: had the pins loaded already, the rest would pass without testing the
        // merge.
        QVERIFY(pins->state().isLoading());
        test::runTask(pins->setPinned(5, true));
        test::runTask(std::move(busy));
        const ContactPinMap stored = ContactPins::decode(test::runTask(db->readValue(QStringLiteral("contacts.pinned"))));
        // Writing from the still empty state would have stored 5 alone. Person 3 must also keep
        // its old time, 10.
        QCOMPARE(stored.keys(), (QList<std::int64_t>{3, 5}));
        QCOMPARE(stored.value(3), 10);
        QCOMPARE(pins->state().valueOr({}), stored);
    }
};

// Runs with an event loop but without a GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestContactIndex)
#include "tst_contact_index.moc"
