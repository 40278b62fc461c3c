#include "data/chat_interactions.h"

#include <QTest>

using namespace velmora;

namespace {

QStringList pillLabels(const QList<ReactionPill> &pills)
{
    QStringList labels;
    for (const ReactionPill &p : pills)
        labels << p.label() + (p.mine ? QStringLiteral("*") : QString());
    return labels;
}

} // namespace

class TstChatInteractions : public QObject {
    Q_OBJECT

private slots:
    void pillsFollowTheOfferedOrder_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<qint64>("viewer");
        QTest::addColumn<QStringList>("pills");
        QTest::newRow("counts, mine selected")
            << QByteArray(R"({"reactions":{"7":"👍","9":"👍","12":"🎉"}})") << qint64(9)
            << QStringList{"👍 2*", "🎉 1"};
        QTest::newRow("the heart needs its selector")
            << QByteArray(R"({"reactions":{"1":"❤","2":"❤️","3":"🙃"}})") << qint64(1) << QStringList{"❤️ 1"};
        QTest::newRow("offered order, not the record's")
            << QByteArray(R"({"reactions":{"1":"😢","2":"😂","3":"👍"}})") << qint64(4)
            << QStringList{"👍 1", "😂 1", "😢 1"};
        QTest::newRow("no reactions") << QByteArray(R"({"pinned_at":5})") << qint64(1) << QStringList{};
        QTest::newRow("reactions not an object")
            << QByteArray(R"({"reactions":["👍"]})") << qint64(1) << QStringList{};
        QTest::newRow("non-text values count nowhere")
            << QByteArray(R"({"reactions":{"1":7,"2":null,"3":"👍"}})") << qint64(1) << QStringList{"👍 1"};
    }
    void pillsFollowTheOfferedOrder()
    {
        QFETCH(QByteArray, record);
        QFETCH(qint64, viewer);
        QFETCH(QStringList, pills);
        QCOMPARE(pillLabels(reactionPills(parseJson(record), viewer)), pills);
    }

    // One bad row (a partial write, a crafted import) does not hide the room's other records.
    void malformedRecordsAreSkipped()
    {
        const QStringList values{QStringLiteral(R"({"room_id":1,"message_id":5,"version":2,"pinned_at":100})"),
                                 QStringLiteral("{not json"),
                                 QStringLiteral("[1,2]"),
                                 QStringLiteral(R"({"room_id":1,"message_id":"6","version":1})"),
                                 QStringLiteral(R"({"room_id":1,"message_id":7,"version":1,"pinned_at":null})"),
                                 QString()};
        const QMap<std::int64_t, Json> records = decodeInteractions(values);
        QCOMPARE(records.keys(), (QList<std::int64_t>{5, 7}));
        QVERIFY(interactionPinned(records[5]));
        QVERIFY(!interactionPinned(records[7]));
    }

    void myReactionIsTheViewersOwn()
    {
        const Json record = parseJson(QByteArray(R"({"reactions":{"9":"🎉","10":"👍"}})"));
        QCOMPARE(myReaction(record, 9), std::optional<QString>(QStringLiteral("🎉")));
        QCOMPARE(myReaction(record, 11), std::nullopt);
        QCOMPARE(reactionSet().size(), 6);
        QCOMPARE(reactionSet().at(1), QStringLiteral("\u2764\uFE0F"));
    }
};

QTEST_GUILESS_MAIN(TstChatInteractions)
#include "tst_chat_interactions.moc"
