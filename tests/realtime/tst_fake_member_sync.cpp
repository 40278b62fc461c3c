// The fake service's demo world as a second account sees it: at its sync start it gets a
// directory snapshot of its own (the groups it is a member of, the one-to-one room it shares
// with the owner) and those rooms' history, and neither account's links take the other's
// events. Raw WebSockets, so only the fake is under test.
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "handlers_repository.h"
#include "support/test_paths.h"

#include <QTest>
#include <QWebSocket>
#include <memory>

using namespace velmora;

namespace {

constexpr std::int64_t kOwner = 10001;
constexpr std::int64_t kNeighbour = 10002;
constexpr std::int64_t kDirect = 8001;
constexpr std::int64_t kGroup = 9001;

// One signed-in link that starts the sync and acknowledges every batch it gets.
struct MemberLink {
    QWebSocket socket{QStringLiteral("app://velmora")};
    QList<Json> events;

    MemberLink(fake::FakeRealtime &realtime, std::int64_t user)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const Json frame = parseJson(text.toUtf8());
            if (jsonText(jsonField(frame, "type")) != QLatin1String("app_sync_batch"))
                return;
            Json ids = Json::array();
            for (const Json &item : jsonField(frame, "list")) {
                events << item["event"];
                ids.push_back(item["delivery_id"]);
            }
            socket.sendTextMessage(QString::fromStdString(
                compactJson(Json{{"type", "app_sync_ack"}, {"id", "k"}, {"delivery_ids", ids}})));
        });
        const QString ticket = realtime.issueTicket(QString::number(user));
        QObject::connect(&socket, &QWebSocket::connected, [this, ticket] {
            socket.sendTextMessage(QStringLiteral(R"({"type":"auth","id":"a","token":"%1"})").arg(ticket));
            socket.sendTextMessage(QStringLiteral(R"({"type":"app_sync_start","id":"s"})"));
        });
        socket.open(realtime.url());
    }

    QList<Json> ofType(const char *type) const
    {
        QList<Json> found;
        for (const Json &e : events)
            if (jsonText(jsonField(e, "type")) == QLatin1String(type))
                found << e;
        return found;
    }
    bool hasMessage(std::int64_t id) const
    {
        for (const Json &e : ofType("chat_message"))
            if (jsonInt(e["message_id"]) == id)
                return true;
        return false;
    }
};

const Json *roomIn(const Json &snapshot, std::int64_t id)
{
    for (const Json &room : snapshot["directory"]["rooms"])
        if (jsonInt(room["id"]) == id)
            return &room;
    return nullptr;
}

} // namespace

class TestFakeMemberSync : public QObject {
    Q_OBJECT

    std::unique_ptr<fake::FakeService> service;
    fake::FakeSync *sync = nullptr;

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<fake::FakeService>();
        QVERIFY(fake::loadRepositoryData(*service, test::sourcePath(u"tools/fake_service/demo_data.json")));
        fake::FakeDirectory &directory = fake::FakeDirectory::of(*service);
        directory.shareWithMembers();
        const Json direct{{"id", kDirect}, {"kind", ""}, {"title", "周一鸣"}, {"peer_id", kNeighbour}};
        directory.publish(kOwner, Json{{"type", "chat_directory_snapshot"},
                                       {"version", 1},
                                       {"directory", {{"rooms", Json::array({direct})}, {"people", Json::object()}}},
                                       {"groups", Json::object()}});
        fake::addGroupRoom(*service, kGroup);
        sync = &fake::FakeSync::of(*service);
        sync->streaming = true;
        sync->queue(fake::FakeSync::message(kGroup, 5, kOwner, QStringLiteral("[红包]")));
        sync->queue(fake::FakeSync::message(kDirect, 6, kOwner, QStringLiteral("hello")));
    }
    void cleanup() { service.reset(); }

    void aSecondAccountGetsItsOwnDirectoryAndHistory()
    {
        fake::FakeRealtime &realtime = fake::FakeRealtime::of(*service);
        {
            MemberLink owner(realtime, kOwner);
            QTRY_VERIFY(owner.hasMessage(5) && owner.hasMessage(6));
            QVERIFY(!owner.ofType("chat_directory_snapshot").isEmpty());
            QTRY_COMPARE(sync->unacknowledged(), 0);
        }
        QTRY_COMPARE(realtime.linkCount(), 0);
        // Queued for the owner while nobody is signed in: not the next account's to take.
        sync->queue(Json{{"type", "service_notice"}, {"id", 77}});

        auto neighbour = std::make_unique<MemberLink>(realtime, kNeighbour);
        QTRY_VERIFY(neighbour->hasMessage(5) && neighbour->hasMessage(6));
        const QList<Json> snapshots = neighbour->ofType("chat_directory_snapshot");
        QCOMPARE(snapshots.size(), 1);
        const Json &snapshot = snapshots.front();
        const Json *group = roomIn(snapshot, kGroup);
        QVERIFY(group);
        QCOMPARE(jsonText((*group)["role"]), QStringLiteral("admin"));
        QCOMPARE(jsonInt((*group)["member_count"]), std::int64_t(4));
        const Json &details = snapshot["groups"][std::to_string(kGroup)];
        QCOMPARE(jsonText(details["role"]), QStringLiteral("admin"));
        QCOMPARE(details["members"].size(), size_t(4));
        QCOMPARE(jsonText(details["members"][0]["name"]), QStringLiteral("林晓"));
        const Json *direct = roomIn(snapshot, kDirect);
        QVERIFY(direct);
        QCOMPARE(jsonInt((*direct)["peer_id"]), kOwner);
        QCOMPARE(jsonText((*direct)["title"]), QStringLiteral("林晓"));
        QCOMPARE(jsonText(snapshot["directory"]["people"][std::to_string(kOwner)]["name"]), QStringLiteral("林晓"));
        // Groups it is not in stay out (9004: 陈婉清's pets).
        QVERIFY(!roomIn(snapshot, 9004));
        QVERIFY(neighbour->ofType("service_notice").isEmpty());
        QTRY_COMPARE(sync->unacknowledged(), 1);

        // A new message later reaches it at its next start, once.
        sync->queue(fake::FakeSync::message(kGroup, 8, kOwner, QStringLiteral("later")));
        neighbour.reset();
        QTRY_COMPARE(realtime.linkCount(), 0);
        MemberLink again(realtime, kNeighbour);
        QTRY_VERIFY(again.hasMessage(8));
        QTest::qWait(100);
        QVERIFY(!again.hasMessage(5));

        // The owner's notice waited for the owner; her links never get the other's snapshot.
        MemberLink owner(realtime, kOwner);
        QTRY_COMPARE(owner.ofType("service_notice").size(), 1);
        QTest::qWait(100);
        for (const Json &s : owner.ofType("chat_directory_snapshot"))
            QVERIFY(!roomIn(s, kDirect) || jsonInt((*roomIn(s, kDirect))["peer_id"]) == kNeighbour);
    }
};

QTEST_GUILESS_MAIN(TestFakeMemberSync)
#include "tst_fake_member_sync.moc"
