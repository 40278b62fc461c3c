// The community road on the whole client, offscreen against the in-process fake service:
// linxiao opens the community tab, opens a post, replies (the reply comes first and the count
// rises by one) and tips 5 beans through the pay page (the tip summary shows it). Writes
// pictures to screenshots/community/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "handlers_community.h"
#include "handlers_errand.h"
#include "kestrio_ui/qel_theme.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_paths.h"
#include "support/settle.h"
#include "ui/wallet/pin_entry.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace velmora;

namespace {

// The first card of the feed (a pinned post of hejiale's), made to take tips and to have none
// yet.
constexpr std::int64_t kPost = 100'326;

} // namespace

// One long slot carries the whole road, since each step needs the state left by the one before:
// the open post takes the reply, and the same page then takes the tip. The service runs in the
// same process, so the test prepares the post directly in its data and later compares the screen
// with that data. Text is entered through the fields' signals and the pay password through its
// controller, while buttons are tapped in the window.
class CommunityRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    // Must outlive the window, so it stands before it: members are destroyed from last to first.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    // Gives an empty string for an item that is not shown, so a QTRY comparison keeps waiting
    // while the page is still being built.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(300);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("community"),
                             QStringLiteral("road-") + QString::number(++shots) + QLatin1Char('-') + name);
    }
    void edit(const QString &name, const QString &text)
    {
        QObject *field = test::findShownItem(window.get(), name);
        // The named item may be an inner part of the field, so this climbs the QObject parents to
        // the first one that has the signal edited(QString). If none has it, the pointer ends as
        // null and the check below reports the name.
        while (field && field->metaObject()->indexOfSignal("edited(QString)") < 0)
            field = field->parent();
        QVERIFY2(field, qPrintable(name));
        // The signal hands the text to its listeners as typing would; setting the property
        // afterwards makes the field show it.
        QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text)));
        field->setProperty("text", text);
    }
    // Scrolls the list holding the item so that the item shows near its top.
    void reveal(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QQuickItem *list = item->parentItem();
        // Climbs the visual parents to the nearest Flickable; a ListView counts as one, since it
        // derives from it.
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        QVERIFY(list);
        auto *content = list->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        // The item's place in the scrolled content, less 40 pixels so that it does not stick to
        // the top edge.
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y() - 40;
        // The furthest the list can scroll, or zero when its content is shorter than the view.
        const qreal most = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
        // Keeps the target within the scroll range: with content 2000 high in a view of 700 the
        // limit is 1300, so an item at 1500 gives 1460 and is held at 1300, while one at 20 gives
        // -20 and becomes 0. The origin is added because a list's content need not start at zero.
        list->setProperty("contentY", std::clamp<qreal>(top, 0, most) + list->property("originY").toReal());
        // Looked up again, since scrolling may have replaced the item found above.
        QVERIFY(test::waitForSettled(window.get(), find(name)));
    }
    void tapPin(const QString &digits)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("numberPad")), 5000);
        // The digits go straight to the pad's controller, so the test does not depend on where the
        // keys are drawn.
        auto *pin = find(QStringLiteral("numberPad"))->property("controller").value<PinController *>();
        QVERIFY(pin);
        for (const QChar c : digits)
            QVERIFY(QMetaObject::invokeMethod(pin, "add", Q_ARG(QString, QString(c))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        const QString demo = velmora::test::sourcePath(u"tools/fake_service/demo_data.json");
        QVERIFY(fake::loadErrandData(*f.service, demo));
        QVERIFY(fake::loadCommunityData(*f.service, demo));
        // Points into the service's own data, so the tip settings below are what the client
        // receives. This has to happen before the window opens and loads the feed. Starting at no
        // tips and 0.00 makes the later summary exact.
        Json *post = fake::FakeCommunity::of(*f.service).post(kPost);
        QVERIFY(post);
        (*post)["tip"] = {{"enabled", true},
                          {"presets", Json::array({{{"amount", "1.00"}}, {{"amount", "5.00"}}})},
                          {"count", 0},
                          {"total", "0.00"}};
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void replyAndTip()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        // Goes to the tab by its route, whichever page the client starts on.
        f.container->read(routerProvider)->go(QStringLiteral("/community"));
        const QString card = QStringLiteral("communityCard-") + QString::number(kPost);
        QTRY_VERIFY_WITH_TIMEOUT(shown(card), 15000);
        shoot(QStringLiteral("feed"));

        // Scrolled into view, then a tap on its body (its photos open the gallery instead).
        reveal(card);
        auto *body = find(card)->findChild<QQuickItem *>(QStringLiteral("communityBody"));
        QVERIFY(body && body->isVisible());
        // The centre of the body in scene coordinates, which are also the window's.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          body->mapToScene(QPointF(body->width() / 2, body->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(f.container->read(routerProvider)->location(),
                                  QStringLiteral("/community/post/") + QString::number(kPost), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityRepliesHeader")), 10000);
        // Read from the service instead of written as a number, so the check holds for whatever
        // count the demo data has.
        const std::int64_t before = jsonInt((*fake::FakeCommunity::of(*f.service).post(kPost))["comment_count"]);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("communityRepliesHeader")),
                                  QStringLiteral("回复 · %1").arg(before), 5000);
        shoot(QStringLiteral("detail"));

        // A reply: first in the list, the count up by one.
        edit(QStringLiteral("community-reply-input"), QStringLiteral("周末方便看看吗？"));
        test::tapSettled(window.get(), QStringLiteral("communityReplySend"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("communityRepliesHeader")),
                                  QStringLiteral("回复 · %1").arg(before + 1), 5000);
        const std::vector<Json> &replies = fake::FakeCommunity::of(*f.service).replies[kPost];
        QVERIFY(!replies.empty());
        // The last reply in the service's list is taken as the one just sent; its id gives the
        // name of the row to look for.
        const QString mine = QStringLiteral("communityReply-") + QString::number(jsonInt(replies.back()["id"]));
        QTRY_VERIFY(shown(mine));
        QQuickItem *replyList = find(QStringLiteral("communityReplyList"));
        QVERIFY(replyList);
        // The order of the child items need not be the order on screen, so the first reply is the
        // one with the smallest y. The start value lies far below any real row.
        qreal top = 1e9;
        QString first;
        for (QQuickItem *line : replyList->childItems())
            if (line->objectName().startsWith(QLatin1String("communityReply-")) && line->isVisible() && line->y() < top) {
                top = line->y();
                first = line->objectName();
            }
        QCOMPARE(first, mine);
        reveal(QStringLiteral("communityRepliesHeader"));
        shoot(QStringLiteral("replied"));

        // A tip of 5 beans through the pay page.
        reveal(QStringLiteral("communityDetailTip"));
        test::tapSettled(window.get(), QStringLiteral("communityDetailTip"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityTipSheet")), 5000);
        // Typed in as an amount of its own, not chosen from the two presets.
        edit(QStringLiteral("communityTipAmount"), QStringLiteral("5"));
        shoot(QStringLiteral("tip-sheet"));
        test::tapSettled(window.get(), QStringLiteral("communityTipOk"));
        // The number pad stands for the pay page being ready; the sheet's button alone does not
        // pay.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("numberPad")), 5000);
        shoot(QStringLiteral("pay-page"));
        tapPin(QStringLiteral("135790"));
        // The screen is checked first, which also waits for the payment to finish before the
        // wallet is read. The wallet counts hundredths: 36000 less 500 leaves 35500.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("communityDetailTips")),
                                  QStringLiteral("已有 1 人打赏 5.00 雀雀豆"), 10000);
        reveal(QStringLiteral("communityDetailTips"));
        shoot(QStringLiteral("tipped"));
        // 360 beans less 5.
        QCOMPARE(fake::FakeErrands::of(*f.service).wallet(f.userIdOf(QStringLiteral("linxiao"))).balances[QStringLiteral("QQD")],
                 35500);
    }

    void cleanupTestCase()
    {
        // Same order as in the members' destruction: the window first, then the engine it uses.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(CommunityRoad)
#include "e2e_community_road.moc"
