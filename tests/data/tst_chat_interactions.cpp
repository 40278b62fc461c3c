/*
 * Checks how stored interaction records, which are JSON texts, are decoded and queried. One test
 * sends a list of raw texts through decodeInteractions and asks interactionPinned about the
 * records that survive, keyed by message id. The other parses a single record and looks up a
 * reaction by user id.
 */
#include "data/chat_interactions.h"

#include <QTest>

using namespace velmora;

class TstChatInteractions : public QObject {
    Q_OBJECT

private slots:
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
        // Id 6 is missing because its message_id is text; a null pinned_at keeps record 7 but
        // leaves it unpinned.
        QCOMPARE(records.keys(), (QList<std::int64_t>{5, 7}));
        QVERIFY(interactionPinned(records[5]));
        QVERIFY(!interactionPinned(records[7]));
    }

    void myReactionIsTheViewersOwn()
    {
        const Json record = parseJson(QByteArray(R"({"reactions":{"9":"🎉","10":"👍"}})"));
        QCOMPARE(myReaction(record, 9), std::optional<QString>(QStringLiteral("🎉")));
        QCOMPARE(myReaction(record, 11), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstChatInteractions)
#include "tst_chat_interactions.moc"
