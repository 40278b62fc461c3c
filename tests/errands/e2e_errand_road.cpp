// An errand from both sides on the whole client, offscreen against the in-process fake
// service: zhouyiming opens linxiao's open task from its "errand_task" notice, takes it with a
// phone and reports it done with a picture; then, signed in as linxiao, the community dot
// shows the change, 我的悬赏 → 我发布的 lists the task, 确认完成 pays and a four-star review
// follows; zhouyiming's ledger holds the reward. Last, linxiao's reward post in the community
// opens its task ("查看悬赏与履约"), the task is cancelled there, and back on the post its
// state reads 已取消. Writes a picture of each step to screenshots/errands/ in the build folder.

#include "data/notices.h"
#include "handlers_community.h"
#include "handlers_errand.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_view_providers.h"
#include "state/errand.h"
#include "support/road.h"
#include "support/scripted_ui.h"
#include "ui/reward_terms_opener.h"
#include "ui/ui_bridge.h"
#include "ui/upload_field.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace velmora;

// Walks one window through slots that Qt Test runs in declaration order, sharing the session, the
// service's data and the page on show. Each slot starts from what the one before left: zhouyiming
// takes and delivers task 5106, linxiao signs in to confirm and review it, and the last two slots
// go on as linxiao. Steps are driven through items looked up by name, and each wait is for the
// item that the next step needs. The ledger and the review are checked in the service's own data.
class ErrandRoad : public QObject, public test::Road {
    Q_OBJECT

    // Types into the prompt dialog shown now and presses its confirm action.
    void answerPrompt(const QString &text)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("promptInput")), 5000);
        QQuickItem *input = find(QStringLiteral("promptInput"));
        input->setProperty("text", text);
        // Gives the dialog a moment to settle with its new text before the confirm action is
        // clicked.
        QTest::qWait(200);
        click(QStringLiteral("dialogAction1"));
    }
    QByteArray picture() const
    {
        // The picture is drawn and encoded in memory, so the upload needs no image file on disk.
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(250, 236, 210));
        QPainter painter(&image);
        painter.setBrush(QColor(200, 120, 60));
        painter.drawRect(200, 160, 240, 160);
        // Ended before the save, so that no painter is still active on the image while it is
        // encoded.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    void signInOnline(const QString &account)
    {
        signIn(account);
        // The shell alone is not enough: the tests push over the realtime link, so this returns
        // only after the link is online as well.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(f.container->read(linkStatusProvider) == LinkStatus::online, 15000);
    }

public:
    ErrandRoad() : test::Road(QStringLiteral("errands"), QStringLiteral("r")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start());
        const QString demo = velmora::test::sourcePath(u"tools/fake_service/demo_data.json");
        // Errand and community data are both loaded before the window opens and anyone signs in,
        // so the first pages already find them.
        QVERIFY(fake::loadErrandData(*f.service, demo));
        QVERIFY(fake::loadCommunityData(*f.service, demo));
        QVERIFY(test::openAppWindow(engine, window, true));
        window->resize(900, 900);
        signInOnline(QStringLiteral("zhouyiming"));
    }

    void runnerTakesAndDelivers()
    {
        // The notice's target, as the notices page opens it.
        const std::optional<NoticeTarget> target = noticeTarget(ServiceNotice::fromJson(
            Json{{"id", 1}, {"business_type", "errand_task"}, {"business_id", "5106"}}));
        // Both steps give an optional, empty when a notice leads nowhere, so each is checked
        // before it is dereferenced.
        QVERIFY(target);
        const std::optional<PageContent> page = noticeTargetPage(*target);
        QVERIFY(page);
        (void)pushPage(ViewContext::of(*f.container, window.get()), PageRequest{page->page, page->properties});
        // The page has loaded its task once the accept action is there, which makes this a wait
        // for the data and not just for the page.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("taskAction-accept")), 10000);
        shoot(QStringLiteral("open-task"));

        invoke(QStringLiteral("taskAction-accept"), "clicked");
        answerPrompt(QStringLiteral("139 0013 9002"));
        // The deliver action takes the place of a success message here: it is waited for as the
        // sign that the service accepted the phone and the page shows the new state.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("taskAction-deliver")), 10000);
        shoot(QStringLiteral("taken"));

        invoke(QStringLiteral("taskAction-deliver"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("deliverPage")), 10000);
        edit(QStringLiteral("deliverNote"), QStringLiteral("两个包裹已放在 3 号楼门口"));
        QObject *field = find(QStringLiteral("deliverFiles"));
        QVERIFY(field);
        // The value comes back null if the property holds another type, hence the check before
        // use.
        auto *upload = field->property("fieldState").value<UploadFieldState *>();
        QVERIFY(upload);
        const QByteArray bytes = picture();
        // Replaces the file chooser, which could not be answered offscreen. The bytes are captured
        // by value, so the source stays usable after this scope, and the length is taken from them
        // so that size and content agree.
        upload->setFileSource([bytes](bool) -> QCoro::Task<std::vector<UploadFieldState::ChosenFile>> {
            UploadFieldState::ChosenFile chosen;
            chosen.file.name = QStringLiteral("门口.png");
            chosen.file.bytes = bytes;
            chosen.length = bytes.size();
            co_return std::vector<UploadFieldState::ChosenFile>{chosen};
        });
        upload->pick();
        // Picking runs on after pick() returns. The form is submitted only once the first upload
        // carries its annexId.
        QTRY_VERIFY_WITH_TIMEOUT(!upload->uploads().empty() && upload->uploads().front()->annexId, 10000);
        shoot(QStringLiteral("deliver-form"));
        invoke(QStringLiteral("deliverSubmit"), "pressed");
        // Two separate waits: the form has to close, and the task page below it has to show the
        // delivered files.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("deliverPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("deliveryFiles")), 10000);
        shoot(QStringLiteral("delivered"));
        // Leaves the task page and lets the change of page finish, so that the next slot signs out
        // from the shell.
        QVERIFY(QMetaObject::invokeMethod(UiBridge::instance(), "popPage"));
        QTest::qWait(900);
    }

    void publisherConfirmsAndReviews()
    {
        test::runTask(f.session().signOut());
        // Waits for the old shell to go. Otherwise the wait for the shell in signInOnline could be
        // met by zhouyiming's, before linxiao's is up.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("homeShell")), 15000);
        signInOnline(QStringLiteral("linxiao"));
        // The change arrives while linxiao's client is open.
        Json task;
        // Copies the task as the service holds it now, after the delivery of the slot before, so
        // the push carries its current state.
        for (const Json &t : fake::FakeErrands::of(*f.service).tasks)
            if (jsonInt(jsonField(t, "id")) == 5106)
                task = t;
        // The macro evaluates the push again until it returns more than 0, so it may run several
        // times. That does no harm, as the dot only says that something is unseen.
        QTRY_VERIFY_WITH_TIMEOUT(fake::pushErrandChangedTo(*f.service, task) > 0, 10000);
        // The tab is looked up and tested first, so the property is not read from a null item if
        // the tab is missing at that moment.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("homeTab-explore")) &&
                                     find(QStringLiteral("homeTab-explore"))->property("dot").toBool(),
                                 10000);
        shoot(QStringLiteral("community-dot"));

        f.container->read(routerProvider)->go(QStringLiteral("/community/rewards"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("taskCard-5106")), 10000);
        // Nothing here calls markSeen: opening the rewards page has to clear the pulse by itself.
        QTRY_VERIFY(!f.container->read(errandPulseProvider).unseen);
        shoot(QStringLiteral("my-rewards"));
        invoke(QStringLiteral("taskCard-5106"), "tapped");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("taskAction-confirm")), 10000);
        shoot(QStringLiteral("to-confirm"));
        invoke(QStringLiteral("taskAction-confirm"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        shoot(QStringLiteral("confirm-dialog"));
        click(QStringLiteral("dialogAction1"));
        // The review action appears only after the confirmation went through, so it serves as the
        // sign of the new state.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("taskAction-review")), 10000);

        invoke(QStringLiteral("taskAction-review"), "clicked");
        // The fourth star is pressed because the dialog starts at five; a rating of 4 in the
        // service's data then proves that the choice was sent and not the default.
        invoke(QStringLiteral("reviewStar4"), "clicked");
        shoot(QStringLiteral("review"));
        click(QStringLiteral("dialogAction1"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("taskAction-review")), 10000);
        shoot(QStringLiteral("completed"));

        // Read from the service, which spares signing in as zhouyiming again. The reward is
        // expected as the entry at the front of the ledger, as text with two decimals.
        const fake::FakeErrands::Wallet &runner = fake::FakeErrands::of(*f.service).wallet(f.userIdOf(QStringLiteral("zhouyiming")));
        QVERIFY(!runner.ledger.empty());
        QCOMPARE(jsonText(jsonField(runner.ledger.front(), "label")), QStringLiteral("悬赏收入"));
        QCOMPARE(jsonText(jsonField(runner.ledger.front(), "amount")), QStringLiteral("8.00"));
        bool fourStars = false;
        // Looks through the task's reviews for a rating of 4, whatever their number and order.
        for (const Json &t : fake::FakeErrands::of(*f.service).tasks)
            if (jsonInt(jsonField(t, "id")) == 5106)
                for (const Json &r : jsonMaps(jsonField(t, "reviews")))
                    fourStars = fourStars || jsonInt(jsonField(r, "rating")) == 4;
        QVERIFY(fourStars);
        QVERIFY(QMetaObject::invokeMethod(UiBridge::instance(), "popPage"));
        // The next slot checks at its end that no task page is shown, so this one must be gone
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("taskDetailPage")), 10000);
    }

    void rewardPostOpensItsTask()
    {
        // The post is found by the task its reward names, 5111, and not by a post id written here.
        // 0 stands for not found and stops the test below.
        std::int64_t postId = 0;
        for (const Json &p : fake::FakeCommunity::of(*f.service).posts)
            if (jsonInt(jsonField(jsonField(p, "reward"), "task_id")) == 5111)
                postId = jsonInt(jsonField(p, "id"));
        QVERIFY(postId > 0);
        f.container->read(routerProvider)->go(QStringLiteral("/community/post/") + QString::number(postId));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityDetailTask")), 10000);
        QCOMPARE(textOf(QStringLiteral("communityDetailState")), QStringLiteral("待接单"));
        shoot(QStringLiteral("reward-post"));

        invoke(QStringLiteral("communityDetailTask"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("taskAction-cancel")), 10000);
        QCOMPARE(textOf(QStringLiteral("taskTitle")), QStringLiteral("帮小区跳蚤市场做一张海报"));
        // Counted before the cancellation, so that the load made on return can be told from those
        // that came before.
        const int loads = requests(QStringLiteral("user@qel_community_user_detail"));
        invoke(QStringLiteral("taskAction-cancel"), "clicked");
        // Cancelling asks for a reason in the same kind of prompt that taking the task used for
        // the phone.
        answerPrompt(QStringLiteral("找到人帮忙了"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("taskAction-cancel")), 10000);
        shoot(QStringLiteral("reward-task-cancelled"));

        // Back on the post, it loads again and shows the task's new state.
        back();
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("user@qel_community_user_detail")) > loads, 10000);
        // The request is counted before its answer is shown, so the text needs a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("communityDetailState")), QStringLiteral("已取消"), 10000);
        QVERIFY(!shown(QStringLiteral("taskDetailPage")));
        shoot(QStringLiteral("reward-post-cancelled"));
    }

    // The terms of a reward post as the compose page opens them again after a failed attempt.
    void rewardTermsForm()
    {
        const Json earlier{{"category_id", 1},       {"reward", "12.00"},    {"currency", "CNY"},
                           {"address", "南湖花园 3 号楼 2 单元"}, {"contact_phone", "13800138001"}};
        auto opening = read(rewardTermsOpenerProvider)(ViewContext::of(*f.container, window.get()), *f.container,
                                                       CommunityBoot(), earlier);
        // The opener's task ends only when its page closes. It is started without waiting for it,
        // so the test can look at the form and go back in the meantime.
        auto started = test::start(std::move(opening));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rewardForm")) && shown(QStringLiteral("rewardTotal")), 10000);
        shoot(QStringLiteral("reward-terms"));
        back();
        QTRY_VERIFY_WITH_TIMEOUT(started->done, 10000);
        // Going back gives no terms. Either form of nothing will do: no value at all, or a value
        // that is itself empty.
        QVERIFY(!started->value || !*started->value);
    }

    void cleanupTestCase() { close(); }
};

QTEST_MAIN(ErrandRoad)
#include "e2e_errand_road.moc"
