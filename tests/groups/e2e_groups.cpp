// The group road, offscreen against the in-process fake service over real HTTP and WebSocket:
// from the neighbours' group's information page, mute everyone (the switch follows the next
// snapshot), make an admin, approve a join request, set the QR code to "No time limit", save
// it and read the saved picture back with zxing-cpp; then join two groups by their codes, one
// that asks for approval and one that lets the user in. Pictures in screenshots/groups/.

#include "core/format/share_links.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/group_details.h"
#include "support/qr_decode.h"
#include "support/road.h"

#include <QImage>

using namespace velmora;

namespace {

constexpr qint64 kNeighbours = 9001; // owned by the user: approval on, two requests
constexpr qint64 kPets = 9004;       // asks for approval; the user is not in it
constexpr qint64 kBadminton = 9005;  // lets anyone with the code in

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one signed-in app
// and one fake service, so later slots build on earlier ones. Only manageTheGroup waits for the
// home page and for the neighbours' group to arrive. The slots before joinByCode go back from the
// pages they push, but a failed check returns at once and leaves its page open for the next slot.
class GroupsRoad : public QObject, public test::Road {
    Q_OBJECT

    std::int64_t me = 0;

    // A missing item reads as off, so only a true result proves anything. To check that a switch
    // is off, make sure first that it is shown.
    bool switchOn(const QString &name)
    {
        QQuickItem *item = find(name);
        return item && item->property("checked").toBool();
    }

public:
    GroupsRoad() : test::Road(QStringLiteral("groups")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start());
        me = idOf(QStringLiteral("linxiao"));
        // The conversation demo's rooms, then the neighbours' group of the demo data set.
        publishDirectory(me);
        fake::addGroupRoom(*f.service, kNeighbours);
        // The service's rooms and streaming are set up before sign-in, so the app meets them from
        // its first connection.
        fake::FakeSync::of(*f.service).streaming = true;
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
    }

    void manageTheGroup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(hasRoom(kNeighbours), 20000);
        // The room id goes in as a double, the number type of QML's JavaScript; ids of this size
        // are held exactly.
        push(QStringLiteral("chat-info"), {{QStringLiteral("roomId"), double(kNeighbours)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("info-groupManage")), 10000);
        shoot(QStringLiteral("chat-info"));

        click(QStringLiteral("info-groupManage"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("muteAll-switch")), 10000);
        QVERIFY(shown(QStringLiteral("disband")));
        QVERIFY(switchOn(QStringLiteral("inviteApproval-switch")));
        shoot(QStringLiteral("manage"));
        click(QStringLiteral("muteAll"));
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("user@qel_chat_user_group_mute")), 1, 10000);
        // On once the next snapshot is stored.
        QTRY_VERIFY_WITH_TIMEOUT(switchOn(QStringLiteral("muteAll-switch")), 15000);
        shoot(QStringLiteral("muted-everyone"));

        click(QStringLiteral("admins"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("member-10003")), 10000);
        click(QStringLiteral("member-10003"));
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("user@qel_chat_user_group_admin")), 1, 10000);
        // The macro evaluates its condition again on each try, so the lambda reads the provider
        // afresh. Until the group has a value and the member is found, it counts as not yet. This
        // waits for the role in the app's own state, not just for the request to be sent.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                const auto group = read(groupProvider(kNeighbours));
                const auto m = group.hasValue() ? group.value().memberOf(10003) : std::nullopt;
                return m && m->role == QLatin1String("admin");
            }(),
            15000);
        shoot(QStringLiteral("admins"));
        back();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("muteAll-switch")), 10000);
        // The row is looked up on each try. While it is missing, the value is an empty string,
        // which is tried again instead of dereferencing null.
        QTRY_COMPARE(find(QStringLiteral("admins")) ? find(QStringLiteral("admins"))->property("value").toString() : QString(),
                     QStringLiteral("2/3"));
        back();
    }

    void approveARequest()
    {
        push(QStringLiteral("group-invites"), {{QStringLiteral("roomId"), double(kNeighbours)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("approve-701")), 10000);
        shoot(QStringLiteral("join-requests"));
        click(QStringLiteral("approve-701"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("approve-701")), 10000);
        // The other request must still be there. This also shows that 701 went because it was
        // approved, not because the whole list disappeared.
        QVERIFY(shown(QStringLiteral("approve-702")));
        shoot(QStringLiteral("approved"));
        back();
    }

    void saveTheCard()
    {
        push(QStringLiteral("group-card"), {{QStringLiteral("roomId"), double(kNeighbours)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("groupCardSave")), 10000);
        // The space at the end of the prefix matters: the caption without a time limit has none
        // there, so this matches only a caption of the other kind and the later change can be
        // seen.
        QTRY_VERIFY(find(QStringLiteral("qrCardCaption")) &&
                    find(QStringLiteral("qrCardCaption"))->property("text").toString().startsWith(QStringLiteral("该二维码 ")));
        shoot(QStringLiteral("card"));
        QObject *pageState = nullptr;
        // The object is found by the method it offers, and the last match is used. indexOfMethod
        // needs the signature with its parentheses, while invokeMethod below takes the bare name.
        for (QObject *o : find(QStringLiteral("groupCardPage"))->findChildren<QObject *>())
            if (o->metaObject()->indexOfMethod("chooseValidity()") >= 0)
                pageState = o;
        QVERIFY(pageState);
        QVERIFY(QMetaObject::invokeMethod(pageState, "chooseValidity"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sheetAction2")), 5000);
        shoot(QStringLiteral("validity"));
        click(QStringLiteral("sheetAction2"));
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("qrCardCaption"))->property("text").toString(),
                                  QStringLiteral("该二维码长期有效"), 10000);
        // Read only after the caption has changed, so that this is the code for the new validity,
        // the one the saved picture is compared with.
        const QString qr = find(QStringLiteral("qrCardCode"))->property("text").toString();
        shoot(QStringLiteral("no-time-limit"));

        click(QStringLiteral("groupCardSave"));
        const QString target = dir.filePath(QStringLiteral("saved.png"));
        QCOMPARE(test::answerSaveDialog(window.get(), target), QStringLiteral("group_qrcode.png"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
        const QImage saved(target);
        QCOMPARE(saved.width(), 960);
        // A link without a token becomes an empty string, which fails the length check below
        // instead of ending in a bad access.
        const QString token = groupLinkToken(qr).value_or(QString());
        QCOMPARE(token.size(), 32);
        const auto [text, level] = test::decodeQr(saved);
        // The picture must decode to the share link built again from the token shown on the page,
        // which ties the saved file to that very code. The level is the QR code's error
        // correction.
        QCOMPARE(text, groupShareUri(token).toString(QUrl::FullyEncoded));
        QCOMPARE(level, QStringLiteral("M"));
        back();
    }

    void joinByCode()
    {
        // The code is dereferenced at once, so the fake service must already hold one for this
        // group.
        push(QStringLiteral("group-join"), {{QStringLiteral("code"), *fake::groupCodeOf(*f.service, kPets)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("groupJoinApprovalHint")), 10000);
        shoot(QStringLiteral("join-asks-approval"));
        click(QStringLiteral("groupJoinButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("groupJoinPage")), 10000);
        // Compared without waiting: the request has to be counted by the time the page has closed.
        QCOMPARE(requests(QStringLiteral("user@qel_chat_user_group_code_join")), 1);
        shoot(QStringLiteral("join-requested"));

        push(QStringLiteral("group-join"), {{QStringLiteral("code"), *fake::groupCodeOf(*f.service, kBadminton)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("groupJoinButton")), 10000);
        // Checked only once the join button is shown; before that the hint would be absent simply
        // because the page had not loaded.
        QVERIFY(!shown(QStringLiteral("groupJoinApprovalHint")));
        shoot(QStringLiteral("join"));
        click(QStringLiteral("groupJoinButton"));
        // Joining a group without approval must lead straight into its chat, here /chats/9005,
        // whereas the approval case above only closes the page.
        QTRY_COMPARE_WITH_TIMEOUT(read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(kBadminton), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("groupJoinPage")), 10000);
        shoot(QStringLiteral("joined"));
    }

    // Qt Test calls this after the last test function, also when one of them has failed.
    void cleanupTestCase() { close(); }
};

QTEST_MAIN(GroupsRoad)
#include "e2e_groups.moc"
