/*
 * Checks the chat data types that sit between service JSON, the screen and the local store. JSON
 * text goes through a type's fromJson, and the tests then look at single fields, at the text
 * toJson writes back, or at the row toCompanion prepares for the store. Together they fix which
 * malformed values fall back to a default and which are refused with FormatException. No store is
 * opened, so the tests share no state and can run in any order.
 */
#include "core/api/format_exception.h"
#include "data/chat_models.h"
#include "data/local/chat_database.h"

// QCOMPARE over JSON values weighs every qCompare overload, qfloat16 among them.
#include <QFloat16>
#include <QTest>

using namespace velmora;

namespace {
Json parse(const char *text)
{
    return parseJson(std::string(text));
}
QString dump(const Json &j)
{
    return compactJsonText(j);
}
} // namespace

class TestChatModels : public QObject {
    Q_OBJECT
private slots:
    // Reading is lenient field by field: one value of the wrong type costs that value, not the
    // whole entry.
    void entryFromServiceJson()
    {
        const auto e = ChatEntry::fromJson(parse(
            "{\"message_id\":42,\"room_id\":\"7\",\"user_id\":3,\"sender_name\":\"Li\",\"message\":\"hi\","
            "\"encrypted\":\"true\","
            "                "
            "\"timestamp\":100,\"mentions\":[\"5\",\"x\",7],\"reply_to\":{\"message_id\":1,\"excerpt\":true},"
            "                "
            "\"attachment\":{\"name\":\"a.png\",\"size\":\"12\",\"width\":\"x\"},\"card\":{\"type\":\"link\"}"
            ",\"recalled_at\":\"abc\"}"));
        QCOMPARE(e.entryKey, QStringLiteral("message:42"));
        QCOMPARE(e.messageId, std::optional<std::int64_t>(42));
        QCOMPARE(e.sortId, 42);
        QCOMPARE(e.roomId, 7);
        QCOMPARE(e.kind, QStringLiteral("text"));
        // The text "true" does not count as a boolean, so the flag stays false.
        QCOMPARE(e.encrypted, false);
        // An unreadable mention becomes 0 and keeps its place in the list, while the text "5" is
        // read as a number.
        QCOMPARE(e.mentions, (QList<std::int64_t>{5, 0, 7}));
        QVERIFY(e.reply && e.reply->excerpt);
        QCOMPARE(e.attachment->size, 12);
        // Size accepts the text "12", but an unreadable width becomes absent rather than 0, so an
        // unknown width can be told from a real one.
        QCOMPARE(e.attachment->width, std::nullopt);
        QCOMPARE(e.cardType(), std::optional<QString>("link"));
        QCOMPARE(e.recalledAt, std::nullopt);
        QCOMPARE(e.delivery, Delivery::delivered);

        // A missing message_id gives the key "message:0", an empty kind counts as "text", and
        // mentions that are not a list are ignored.
        const auto bare = ChatEntry::fromJson(parse("{\"mentions\":\"5\",\"message_kind\":\"\"}"));
        QCOMPARE(bare.entryKey, QStringLiteral("message:0"));
        QCOMPARE(bare.kind, QStringLiteral("text"));
        QVERIFY(bare.mentions.isEmpty());
        // Encryption data of the wrong type is not defaulted like the fields above; the whole
        // entry is refused.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 ChatEntry::fromJson(parse("{\"attachment\":{\"encryption\":\"text\"}}")));
    }

    // Each row compares serialized text, not parsed values, so a moved, added or dropped key shows
    // up as a failure.
    void writersKeepKeyOrder_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quote") << dump(Quote::fromJson(parse("{\"message_id\":1,\"text\":\"t\"}")).toJson())
                               << "{\"message_id\":1,\"user_id\":0,\"sender_name\":\"\",\"message_kind\":"
                                  "\"\",\"text\":\"t\",\"duration\":null,\"recalled\":false}";
        // The last 16 characters are exactly the excerpt key and its value. The key comes last and
        // is written when true; the row above shows it left out otherwise.
        QTest::newRow("quote excerpt")
            << dump(Quote::fromJson(parse("{\"excerpt\":true}")).toJson()).right(16) << ",\"excerpt\":true}";
        QTest::newRow("attachment")
            << dump(Attachment::fromJson(parse("{\"name\":\"a\",\"size\":2}")).toJson())
            << "{\"name\":\"a\",\"size\":2,\"mime\":\"\",\"width\":null,\"height\":null,\"duration\":null,"
               "\"encryption\":null}";
        // The forward source is appended after encryption only when it was given; the plain
        // attachment above has no such key.
        QTest::newRow("attachment forwarded")
            << dump(Attachment::fromJson(parse("{\"forward_source_message_id\":9}")).toJson()).right(35)
            << "null,\"forward_source_message_id\":9}";
        // An unreadable callee_id is written as null, while the missing caller_id becomes 0. The
        // group flag comes from the second argument of fromJson, not from the JSON.
        QTest::newRow("call")
            << dump(CallRecord::fromJson(parse("{\"id\":1,\"callee_id\":\"abc\"}"), true).toJson())
            << "{\"id\":1,\"room_id\":0,\"caller_id\":0,\"callee_id\":null,\"mode\":\"\",\"reason\":\"\","
               "\"created_at\":0,\"accepted_at\":null,\"ended_at\":null,\"group\":true}";
        // The unreadable peer_id turns into 0, the face "2" into the number 2, and a business
        // value that is no object into an empty object.
        QTest::newRow("room")
            << dump(Room::fromJson(parse("{\"id\":1,\"peer_id\":\"abc\",\"faces\":[1,\"2\"],\"business\":3}"))
                        .toJson())
            << "{\"id\":1,\"kind\":\"\",\"title\":\"\",\"peer_id\":0,\"avatar\":\"\",\"pinned_at\":null,"
               "\"muted\":false,\"member_count\":0,\"faces\":[1,2],\"role\":\"\",\"saved\":false,\"pending_"
               "invites\":0,\"read_message_id\":0,\"peer_read_message_id\":null,\"members_at\":0,"
               "\"interaction_epoch\":0,\"blocked_by_me\":false,\"business\":{}}";
        // A remark that is not text becomes null, and a request_version of -1 is left out of the
        // output altogether.
        QTest::newRow("contact without version")
            << dump(Contact::fromJson(parse("{\"id\":1,\"remark\":5,\"request_version\":-1}")).toJson())
            << "{\"id\":1,\"peer_id\":0,\"name\":\"\",\"remark\":null,\"avatar\":\"\",\"incoming\":false,"
               "\"room_id\":null,\"source\":\"\",\"accepted_at\":null,\"status\":0,\"channel\":\"\","
               "\"verification_message\":\"\",\"requested_at\":0,\"expired\":false,\"blocked_by_me\":false}";
        // With every other field at its default, the text up to and including "status":0, is 130
        // characters long, so the slice shows request_version sitting between status and channel.
        QTest::newRow("contact with version")
            << dump(Contact::fromJson(parse("{\"request_version\":\"7\"}")).toJson()).mid(130, 22)
            << "\"request_version\":7,\"c";
        // Members that are not objects, here 5 and null, are dropped, and a missing role reads as
        // "member".
        QTest::newRow("group")
            << dump(GroupDetails::fromJson(parse("{\"id\":2,\"members\":[{\"id\":1},5,null]}")).toJson())
            << "{\"id\":2,\"title\":\"\",\"announcement\":\"\",\"role\":\"member\",\"nickname\":\"\","
               "\"saved\":false,\"invite_approval\":false,\"mute_all\":false,\"members_at\":0,\"interaction_"
               "epoch\":0,\"blocked_by_me\":false,\"pending_invites\":0,\"members\":[{\"id\":1,\"name\":\"\","
               "\"nickname\":\"\",\"avatar\":\"\",\"role\":\"member\",\"silenced\":false}]}";
    }

    // A negative message id is refused when read, given as a number or as text.
    void negativeMessageIdIsRefused()
    {
        for (const char *text : {R"({"message_id":-3,"room_id":7})", R"({"message_id":"-1","room_id":7})"})
            QVERIFY_THROWS_EXCEPTION(FormatException, ChatEntry::fromJson(parse(text)));
        // Zero is the lowest id accepted, and it is kept as a present value rather than treated as
        // absent.
        QCOMPARE(ChatEntry::fromJson(parse(R"({"message_id":0,"room_id":7})")).messageId,
                 std::optional<std::int64_t>(0));
    }

    void writersKeepKeyOrder()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void roundTrips()
    {
        const Json room =
            parse("{\"id\":1,\"kind\":\"group\",\"title\":\"T\",\"peer_id\":4,\"avatar\":\"a\",\"pinned_at\":"
                  "5,\"muted\":true,\"member_count\":3,\"faces\":[1,2],\"role\":\"owner\",\"saved\":true,"
                  "\"pending_invites\":1,\"read_message_id\":9,\"peer_read_message_id\":8,\"members_at\":7,"
                  "\"interaction_epoch\":6,\"blocked_by_me\":true,\"business\":{\"x\":1}}");
        QCOMPARE(Room::fromJson(Room::fromJson(room).toJson()), Room::fromJson(room));
        // Every key carries a value of its proper type, so no default steps in and the output must
        // equal the input.
        QCOMPARE(Room::fromJson(room).toJson(), room);
        const auto c = Contact::fromJson(parse("{\"name\":\"n\",\"remark\":\"\"}"));
        // An empty remark does not hide the name.
        QCOMPARE(c.displayName(), QStringLiteral("n"));
        QCOMPARE(Contact::fromJson(c.toJson()), c);
        QVERIFY(!GroupDetails::fromJson(parse("{}")).canManage());
    }

    void callLines()
    {
        CallRecord one = CallRecord::fromJson(parse(
            "{\"id\":7,\"room_id\":2,\"caller_id\":3,\"created_at\":10,\"accepted_at\":20,\"ended_at\":50}"));
        const auto line = ChatEntry::fromCall(one);
        QCOMPARE(line.entryKey, QStringLiteral("call:7"));
        QCOMPARE(line.rank, 1);
        // A finished call is placed at its end time, 50; the conference below has no end and falls
        // back to created_at, 10.
        QCOMPARE(line.timestamp, 50);
        QCOMPARE(line.userId, 3);
        // Duration runs from acceptance to end, 50 - 20 = 30, not from creation.
        QCOMPARE(one.duration(), 30);
        CallRecord conf = CallRecord::fromJson(parse("{\"id\":7,\"created_at\":10}"), true);
        const auto confLine = ChatEntry::fromCall(conf);
        QCOMPARE(confLine.entryKey, QStringLiteral("conference:7"));
        QCOMPARE(confLine.rank, 2);
        QCOMPARE(confLine.timestamp, 10);
        QCOMPARE(conf.duration(), 0);
        // An end before the acceptance, 5 against 20, gives 0 rather than -15.
        one.endedAt = 5;
        QCOMPARE(one.duration(), 0);
        one.acceptedAt = 0;
        one.endedAt = std::int64_t{1} << 40;
        // The span of 2^40 is capped at 2^31.
        QCOMPARE(one.duration(), std::int64_t{1} << 31);
    }

    void copyQuoteAndMentions()
    {
        ChatEntry e = ChatEntry::fromJson(
            parse("{\"message_id\":3,\"user_id\":1,\"message\":\"hello world\",\"mentions\":[0]}"));
        e.localPath = QStringLiteral("/p");
        e.recalledAt = 99;
        ChatEntry::Changes recall;
        recall.recall = true;
        // The recall wins over a path set in the same change: the copy ends with no local path at
        // all.
        recall.localPath = std::optional<QString>("/q");
        const auto r = e.copyWith(recall);
        QVERIFY(r.body.isEmpty() && r.mentions.isEmpty() && !r.localPath);
        QCOMPARE(r.recalledAt, std::optional<std::int64_t>(99));
        e.recalledAt.reset();
        // The list holds only 0, yet user 5 counts as mentioned; the sender, user 1, does not.
        QVERIFY(e.mentionsUser(5));
        QVERIFY(!e.mentionsUser(1)); // own line

        // The selected text is trimmed before it is looked up in the body. It counts as an excerpt
        // only when it is a proper part: the whole body and text not found in it do not.
        QCOMPARE(e.toQuote(QStringLiteral(" world ")).text, QStringLiteral("world"));
        QVERIFY(e.toQuote(QStringLiteral("world")).excerpt);
        QVERIFY(!e.toQuote(QStringLiteral("hello world")).excerpt);
        QVERIFY(!e.toQuote(QStringLiteral("absent")).excerpt);
        e.body = QString(100, QLatin1Char('a'));
        // Without a selection the quote takes the body, cut to 80 characters.
        QCOMPARE(e.toQuote().text.size(), 80);

        ChatEntry a = e, b = e;
        b.sortId = e.sortId + 1;
        QVERIFY(a.comparePosition(b) < 0);
        // Rank is compared before sortId: b now sorts first although its sortId is still the
        // larger one.
        b.rank = -1;
        QVERIFY(a.comparePosition(b) > 0);
    }

    void companion()
    {
        ChatEntry e = ChatEntry::fromJson(
            parse("{\"message_id\":3,\"room_id\":1,\"mentions\":[3,0],\"reply_to\":{\"message_id\":1}}"));
        e.delivery = Delivery::failed;
        const auto c = toCompanion(e);
        QCOMPARE(*c.mentions, QStringLiteral("3,0"));
        QCOMPARE(*c.delivery, std::optional<QString>("failed"));
        // Unread stays unset in the companion instead of being written as false.
        QVERIFY(!c.unread.has_value());
        // Two levels of optional: the outer one tells whether the column is given, the inner one
        // whether its value is NULL. The card below is given as NULL.
        QCOMPARE(**c.reply, dump(e.reply->toJson()));
        QCOMPARE(*c.card, std::nullopt);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated .moc has to be included after
// it.
QTEST_GUILESS_MAIN(TestChatModels)
#include "tst_chat_models.moc"
