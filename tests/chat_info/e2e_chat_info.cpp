// The chat information road, offscreen against the in-process fake service over real HTTP and
// WebSocket: sign in, open the owners' group, open its details (20 members), report a member
// from the member's menu, then open the forwarded chat record of the group. Writes a picture of
// each step to screenshots/chat-info/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_chat_list.h"
#include "handlers_conversation.h"
#include "handlers_repository.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_link.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

class ChatInfoRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    std::int64_t me = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::clickShown(window.get(), name); }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("chat-info"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    QString appBarTitle(const QString &page)
    {
        QQuickItem *item = find(page);
        QObject *header = item ? item->property("header").value<QObject *>() : nullptr;
        return header ? header->property("title").toString() : QString();
    }

    // The app's root with what the window's content puts over it: the pushed pages and the
    // prompts (UiHost), the dialogs, sheets and toasts (the kit's overlay host).
    bool openWindow()
    {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Velmora.App\nimport Velmora.Kit\nimport Velmora.Ui\n"
                          "Item { width: 1280; height: 720\n"
                          "  VelmoraApp { anchors.fill: parent }\n  UiHost {}\n  QelOverlayHost {}\n}",
                          QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        root->setParentItem(window->contentItem());
        root->setSize(window->size());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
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
        // The owners' group of 20 with its directory and a forwarded record, delivered after the
        // client's sync start.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json groups = Json::object();
        groups[std::to_string(fake::kBigGroupRoom)] = fake::bigGroupDetails(me);
        Json friends = Json::array({Json{{"id", 501}, {"peer_id", 10002}, {"name", "周一鸣"},
                                         {"remark", "一鸣（楼下花店）"}, {"status", 1}, {"room_id", fake::kNeighbourRoom}}});
        fake::FakeDirectory::of(*f.service)
            .publish(me, Json{{"type", "chat_directory_snapshot"},
                              {"version", now},
                              {"directory", {{"rooms", fake::conversationRooms(me, now)}, {"people", fake::conversationPeople()}}},
                              {"contacts", Json::array({friends, Json::array()})},
                              {"groups", groups}});
        fake::FakeSync &sync = fake::FakeSync::of(*f.service);
        for (const Json &m : fake::conversationHistory(fake::kBigGroupRoom, me, 20, now - 600))
            sync.queue(m);
        sync.queue(fake::recordCardMessage(me, now - 60));
        sync.streaming = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(openWindow());
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(read(directoryProvider).hasValue() && read(directoryProvider).value().rooms.size() >= 4,
                                 20000);
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(fake::kBigGroupRoom));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("conversationDetails")), 15000);
        // The header's button, pressed as the user would (it may sit past a narrow window's edge).
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("conversationDetails")), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatInfoPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatInfoMembers")), 10000);
        QTRY_COMPARE(appBarTitle(QStringLiteral("chatInfoPage")), QStringLiteral("群聊详情（20）"));
        QTRY_VERIFY(shown(QStringLiteral("chatInfoToggleMembers")));
        shoot(QStringLiteral("group-details"));

        // A plain member's menu: mute, remove and report.
        click(QStringLiteral("memberTile-3"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sheetAction2")), 5000);
        shoot(QStringLiteral("member-menu"));
        click(QStringLiteral("sheetAction2"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatReportPage")), 5000);
        // The tap on the sheet opened nothing under it.
        QTest::qWait(300);
        QVERIFY(!shown(QStringLiteral("qelDialogPopup")));
        QTRY_VERIFY(shown(QStringLiteral("reportPickEvidence")));
        // The reason field reports an edit as typing does.
        QObject *reason = test::findItem(window.get(), QStringLiteral("reportReason"));
        while (reason && reason->metaObject()->indexOfSignal("edited(QString)") < 0)
            reason = reason->parent();
        QVERIFY(reason);
        QVERIFY(QMetaObject::invokeMethod(reason, "edited", Q_ARG(QString, QStringLiteral("在群里反复发广告"))));
        shoot(QStringLiteral("report"));
        click(QStringLiteral("reportSubmit"));
        fake::FakeDirectory &fake = fake::FakeDirectory::of(*f.service);
        QTRY_COMPARE_WITH_TIMEOUT(fake.reports.size(), 1, 10000);
        QCOMPARE(jsonInt(fake.reports.first()["peer_id"]), 10004);
        QCOMPARE(jsonInt(fake.reports.first()["room_id"]), fake::kBigGroupRoom);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("chatReportPage")), 5000);
        QTRY_VERIFY(shown(QStringLiteral("chatInfoPage")));
        shoot(QStringLiteral("reported"));

        // The forwarded record of the group, and the transfer page of the settings.
        const Json card = fake::recordCardMessage(me, 1'765'000'000)["card"];
        (void)pushNamedPage(ViewContext::of(*f.container, nullptr), QStringLiteral("chat-record"),
                            {{QStringLiteral("card"), compactJsonText(card)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("recordRow-4")), 5000);
        QCOMPARE(appBarTitle(QStringLiteral("chatRecordPage")), QStringLiteral("义卖筹备的聊天记录"));
        shoot(QStringLiteral("record"));
        (void)pushNamedPage(ViewContext::of(*f.container, nullptr), QStringLiteral("chat-transfer"), {});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("transferPassword")), 5000);
        QVERIFY(shown(QStringLiteral("transferExport")));
        shoot(QStringLiteral("transfer"));
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(ChatInfoRoad)
#include "e2e_chat_info.moc"
