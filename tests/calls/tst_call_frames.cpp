// How calls, group members and ICE servers are read from the service's frames and lists,
// and the form a listed call is handed back in.
#include "calls/call_info.h"

#include <QTest>

using namespace velmora;

// Feeds literal JSON to the readers of calls, group members and ICE servers and compares the
// results with exact text or values. Each call row is flattened into one space-separated line, so
// a single string comparison covers eleven fields. Another test sends a call out through toJson
// and back in, and the last one checks which list elements survive reading. The tests share no
// state.
class TestCallFrames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsCallsLeniently_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("forceGroup");
        // A dash means an empty optional or empty text, while 0 is what a plain number reads as
        // when absent. A missing caller thus shows as 0 but a missing callee as a dash.
        QTest::addColumn<QString>(
            "expected"); // id room caller callee mode state reason created accepted ended group

        QTest::newRow("full")
            << R"({"id":9,"room_id":8001,"caller_id":7,"callee_id":8,"mode":"video","state":"active","reason":null,"created_at":100,"accepted_at":101,"ended_at":null})"
            << false << "9 8001 7 8 video active - 100 101 - 0";
        QTest::newRow("capital mode is audio")
            << R"({"id":1,"mode":"VIDEO"})" << false << "1 0 0 - audio - - 0 - - 0";
        // Text ids are converted with the spaces around them ignored, so " 8001 " gives 8001. The
        // unreadable "x" leaves the accepted time empty instead of making it 0.
        QTest::newRow("text ids") << R"({"id":"42","room_id":" 8001 ","callee_id":"8","accepted_at":"x"})"
                                  << false << "42 8001 0 8 audio - - 0 - - 0";
        QTest::newRow("missing id") << R"({"state":"ringing","reason":"timeout"})" << false
                                    << "0 0 0 - audio ringing timeout 0 - - 0";
        // The forceGroup argument wins over an explicit false in the JSON.
        QTest::newRow("group forced") << R"({"id":3,"group":false})" << true << "3 0 0 - audio - - 0 - - 1";
        QTest::newRow("group only when true")
            << R"({"id":3,"group":"true"})" << false << "3 0 0 - audio - - 0 - - 0";
        QTest::newRow("group true") << R"({"id":3,"group":true})" << false << "3 0 0 - audio - - 0 - - 1";
        // Wrong types never fail the whole call: the array id becomes 0, the object callee stays
        // empty and mode 5 falls back to audio, but the number 7 is kept as the state text "7".
        QTest::newRow("mistyped values")
            << R"({"id":[1],"mode":5,"state":7,"callee_id":{}})" << false << "0 0 0 - audio 7 - 0 - - 0";
    }
    void readsCallsLeniently()
    {
        QFETCH(QString, json);
        QFETCH(bool, forceGroup);
        QFETCH(QString, expected);
        const CallInfo c = CallInfo::fromJson(parseJson(json), forceGroup);
        auto opt = [](const std::optional<std::int64_t> &v) {
            return v ? QString::number(*v) : QStringLiteral("-");
        };
        auto text = [](const QString &t) { return t.isEmpty() ? QStringLiteral("-") : t; };
        const QString got = QStringList{QString::number(c.id),
                                        QString::number(c.roomId),
                                        QString::number(c.callerId),
                                        opt(c.calleeId),
                                        c.mode,
                                        text(c.state),
                                        text(c.reason),
                                        QString::number(c.createdAt),
                                        opt(c.acceptedAt),
                                        opt(c.endedAt),
                                        QString::number(c.group)}
                                .join(QLatin1Char(' '));
        QCOMPARE(got, expected);
    }

    void aListedCallIsWrittenBackWithoutItsGroupFlag()
    {
        // The unknown "extra" must vanish on writing, while null fields stay as explicit nulls.
        const Json listed = parseJson(QStringLiteral(
            R"({"id":9,"room_id":8001,"caller_id":7,"callee_id":null,"mode":"audio","state":"ended","reason":"timeout","created_at":5,"accepted_at":null,"ended_at":6,"extra":1})"));
        const CallInfo call = CallInfo::fromJson(listed);
        QCOMPARE(
            compactJsonText(call.toJson()),
            QStringLiteral(
                R"({"id":9,"room_id":8001,"caller_id":7,"callee_id":null,"mode":"audio","state":"ended","reason":"timeout","created_at":5,"accepted_at":null,"ended_at":6})"));
        // The JSON names no group, so the flag reads as false on both sides of this comparison.
        QCOMPARE(CallInfo::fromJson(call.toJson()), call);
    }

    void membersAndIceServersKeepOnlyObjects()
    {
        // The bare 3 and the null are dropped, but an object with no id is kept with id 0, and its
        // numeric name 7 becomes text.
        const QList<ConferenceMember> members = readConferenceMembers(
            parseJson(QStringLiteral(R"([{"id":"4","identity":"u4","name":"Ann"},3,{"name":7},null])")));
        QCOMPARE(members, (QList<ConferenceMember>{{4, QStringLiteral("u4"), QStringLiteral("Ann")},
                                                   {0, QString(), QStringLiteral("7")}}));
        QVERIFY(readConferenceMembers(parseJson(QStringLiteral(R"({"id":1})"))).isEmpty());

        // The bare "turn:b" is skipped, so the entry with credentials moves from index 2 to index
        // 1.
        const std::vector<Json> servers = readIceServers(parseJson(QStringLiteral(
            R"([{"urls":["stun:a"]},"turn:b",{"urls":"turn:c","username":"u","credential":"p"}])")));
        QCOMPARE(servers.size(), 2u);
        QCOMPARE(compactJsonText(servers[1]),
                 QStringLiteral(R"({"urls":"turn:c","username":"u","credential":"p"})"));
        QVERIFY(readIceServers(Json()).empty());
        // A lone server object is not taken as a list of one.
        QVERIFY(readIceServers(parseJson(QStringLiteral(R"({"urls":"stun:a"})"))).empty());
    }
};

QTEST_GUILESS_MAIN(TestCallFrames)
#include "tst_call_frames.moc"
