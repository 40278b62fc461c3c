// The group road, offscreen against the in-process fake service over real HTTP and WebSocket:
// from the neighbours' group's information page, mute everyone (the switch follows the next
// snapshot), make an admin, approve a join request, set the QR code to "No time limit", save
// it and read the saved picture back with zxing-cpp; then join two groups by their codes, one
// that asks for approval and one that lets the user in. Pictures in screenshots/groups/.

#include "core/format/share_links.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_conversation.h"
#include "handlers_repository.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_link.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "state/group_details.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#define ZX_USE_UTF8 // text() and ecLevel() as UTF-8
#include <ZXing/ReadBarcode.h>

using namespace velmora;

namespace {

constexpr qint64 kNeighbours = 9001; // owned by the user: approval on, two requests
constexpr qint64 kPets = 9004;       // asks for approval; the user is not in it
constexpr qint64 kBadminton = 9005;  // lets anyone with the code in

// The text of the one QR code in the picture and its error correction level; empty when none
// is read.
std::pair<QString, QString> decodeQr(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return {};
    return {QString::fromStdString(result.text()), QString::fromStdString(result.ecLevel())};
}

} // namespace

class GroupsRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    std::int64_t me = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::tapSettled(window.get(), name); }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("groups"), QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    void push(const char *name, QVariantMap properties)
    {
        (void)pushNamedPage(ViewContext::of(*f.container, nullptr), QString::fromLatin1(name), std::move(properties));
    }
    void back()
    {
        QQuickItem *page = nullptr;
        // The top page's back button is the last one shown.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item || !item->isVisible())
                return;
            if (item->objectName() == QLatin1String("appBarBack"))
                page = item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        QVERIFY(page);
        QVERIFY(QMetaObject::invokeMethod(page, "clicked"));
    }
    bool switchOn(const QString &name)
    {
        QQuickItem *item = find(name);
        return item && item->property("checked").toBool();
    }
    int requests(const char *operation) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : f.service->log())
            n += r.operation == QLatin1String(operation) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        fake::FakeSend::of(*f.service);
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        me = f.userIdOf(QStringLiteral("linxiao")).toLongLong();
        // The conversation demo's rooms, then the neighbours' group of the demo data set.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json friends = Json::array({Json{{"id", 501}, {"peer_id", 10002}, {"name", "周一鸣"},
                                         {"remark", "一鸣（楼下花店）"}, {"status", 1}, {"room_id", fake::kNeighbourRoom}}});
        fake::FakeDirectory::of(*f.service)
            .publish(me, Json{{"type", "chat_directory_snapshot"},
                              {"version", now},
                              {"directory", {{"rooms", fake::conversationRooms(me, now)}, {"people", fake::conversationPeople()}}},
                              {"contacts", Json::array({friends, Json::array()})},
                              {"groups", Json::object()}});
        fake::addGroupRoom(*f.service, kNeighbours);
        fake::FakeSync::of(*f.service).streaming = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void manageTheGroup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        const auto hasGroup = [this] {
            const AsyncValue<RoomDirectory> d = read(directoryProvider);
            if (!d.hasValue())
                return false;
            for (const Room &r : d.value().rooms)
                if (r.id == kNeighbours)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasGroup(), 20000);
        push("chat-info", {{QStringLiteral("roomId"), double(kNeighbours)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("info-groupManage")), 10000);
        shoot(QStringLiteral("chat-info"));

        click(QStringLiteral("info-groupManage"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("muteAll-switch")), 10000);
        QVERIFY(shown(QStringLiteral("disband")));
        QVERIFY(switchOn(QStringLiteral("inviteApproval-switch")));
        shoot(QStringLiteral("manage"));
        click(QStringLiteral("muteAll"));
        QTRY_COMPARE_WITH_TIMEOUT(requests("user@qel_chat_user_group_mute"), 1, 10000);
        // On once the next snapshot is stored.
        QTRY_VERIFY_WITH_TIMEOUT(switchOn(QStringLiteral("muteAll-switch")), 15000);
        shoot(QStringLiteral("muted-everyone"));

        click(QStringLiteral("admins"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("member-10003")), 10000);
        click(QStringLiteral("member-10003"));
        QTRY_COMPARE_WITH_TIMEOUT(requests("user@qel_chat_user_group_admin"), 1, 10000);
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
        QTRY_COMPARE(find(QStringLiteral("admins")) ? find(QStringLiteral("admins"))->property("value").toString() : QString(),
                     QStringLiteral("2/3"));
        back();
    }

    void approveARequest()
    {
        push("group-invites", {{QStringLiteral("roomId"), double(kNeighbours)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("approve-701")), 10000);
        shoot(QStringLiteral("join-requests"));
        click(QStringLiteral("approve-701"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("approve-701")), 10000);
        QVERIFY(shown(QStringLiteral("approve-702")));
        shoot(QStringLiteral("approved"));
        back();
    }

    void saveTheCard()
    {
        push("group-card", {{QStringLiteral("roomId"), double(kNeighbours)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("groupCardSave")), 10000);
        QTRY_VERIFY(find(QStringLiteral("qrCardCaption")) &&
                    find(QStringLiteral("qrCardCaption"))->property("text").toString().startsWith(QStringLiteral("该二维码 ")));
        shoot(QStringLiteral("card"));
        QObject *pageState = nullptr;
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
        const QString qr = find(QStringLiteral("qrCardCode"))->property("text").toString();
        shoot(QStringLiteral("no-time-limit"));

        click(QStringLiteral("groupCardSave"));
        const QString target = dir.filePath(QStringLiteral("saved.png"));
        QCOMPARE(test::answerSaveDialog(window.get(), target), QStringLiteral("group_qrcode.png"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
        const QImage saved(target);
        QCOMPARE(saved.width(), 960);
        const QString token = groupLinkToken(qr).value_or(QString());
        QCOMPARE(token.size(), 32);
        const auto [text, level] = decodeQr(saved);
        QCOMPARE(text, groupShareUri(token).toString(QUrl::FullyEncoded));
        QCOMPARE(level, QStringLiteral("M"));
        back();
    }

    void joinByCode()
    {
        push("group-join", {{QStringLiteral("code"), *fake::groupCodeOf(*f.service, kPets)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("groupJoinApprovalHint")), 10000);
        shoot(QStringLiteral("join-asks-approval"));
        click(QStringLiteral("groupJoinButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("groupJoinPage")), 10000);
        QCOMPARE(requests("user@qel_chat_user_group_code_join"), 1);
        shoot(QStringLiteral("join-requested"));

        push("group-join", {{QStringLiteral("code"), *fake::groupCodeOf(*f.service, kBadminton)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("groupJoinButton")), 10000);
        QVERIFY(!shown(QStringLiteral("groupJoinApprovalHint")));
        shoot(QStringLiteral("join"));
        click(QStringLiteral("groupJoinButton"));
        QTRY_COMPARE_WITH_TIMEOUT(read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(kBadminton), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("groupJoinPage")), 10000);
        shoot(QStringLiteral("joined"));
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(GroupsRoad)
#include "e2e_groups.moc"
