// The apply, certification and invitation pages' states over the fake service: a create kept
// for its resend, a late record that never overwrites edits, a licence that does not decode,
// the materials saved and submitted, and an invitation answer resent after a server failure.
#include "core/api/api_exception.h"
#include "data/applications_repository.h"
#include "handlers_applications.h"
#include "handlers_certification.h"
#include "l10n/app_locale.h"
#include "pages/applications/application_apply_page_state.h"
#include "pages/applications/certification_page_state.h"
#include "pages/applications/service_invitation_page_state.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "ui/embedded_page.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// These names are how the tests address the fake service: to script an answer with on(), to cut or
// hold one, and to pick its requests out of the log with bodies().
const QString kCreate = QStringLiteral("user@qel_service_user_create");
const QString kManage = QStringLiteral("user@qel_service_user_manage");
const QString kRespond = QStringLiteral("user@qel_service_user_respond");

// One rig lives as long as the test object, so up() has to renew whatever a test may have changed.
// The temporary directory is not renewed: a picture saved under a name used before replaces the
// earlier file.
struct PagesRig : test::SignedInFixture {
    std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
    std::shared_ptr<test::ScriptedNavigator> navigator = std::make_shared<test::ScriptedNavigator>();
    std::shared_ptr<Router> router;
    QTemporaryDir files;

    // Runs before each test. The prompts are new each time because tests compare the whole toast
    // count. The overrides follow setUp() and come before signIn(), so anything the sign-in sets
    // off already finds the scripted prompts, navigator and router.
    void up()
    {
        prompts = std::make_shared<test::ScriptedPrompts>();
        navigator = std::make_shared<test::ScriptedNavigator>();
        setUp();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        router.reset(new Router(appRouteTable(), [](const QString &) { return std::optional<QString>(); }));
        container->overrideWithValue(routerProvider, router);
        fake::FakeApplications::of(*service).installDemo(7);
        cert().installDemo(7);
        // The same 7 goes to both installDemo() calls above; keep the three together.
        signIn(QStringLiteral("7"));
    }
    // Dialogs and pages a test left open are ended first, before the fixture underneath them is
    // torn down.
    void down()
    {
        prompts->dismissAll();
        navigator->backAll();
        tearDown();
    }
    // Looked up on each call rather than kept, so that it follows the service of the current test.
    fake::FakeCertification &cert() { return fake::FakeCertification::of(*service); }
    // Gives what was sent for one operation in log order: [0] is the first attempt and back() the
    // latest. Requests whose answer was cut or refused are counted too, which is what the resend
    // tests rely on. A GET carries its parameters in the query, so that is returned in place of
    // the body. Check that something was sent before indexing.
    QList<Json> bodies(const QString &operation) const
    {
        QList<Json> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == operation)
                out << (r.method == QLatin1String("GET") ? r.query : r.body);
        return out;
    }
    // A picture file the pick reads: noise, so that its re-encoding stays large.
    QString picture(const QString &name, int side)
    {
        QImage image(side, side, QImage::Format_RGB32);
        // A fixed seed gives the same picture for the same side on every run.
        quint32 seed = 7;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // The unsigned product wraps modulo 2^32, which is well defined. From seed 7 the
                // first step gives 3429651764, and shifting it right by 8 yields 13397077, the
                // colour 0xCC6C55. The shift drops the low bits, which repeat soonest in this kind
                // of generator.
                seed = seed * 1'103'515'245u + 12'345u;
                image.setPixel(x, y, seed >> 8);
            }
        const QString path = files.filePath(name);
        image.save(path, "PNG");
        return path;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each data row, so both
// rows of the create without an id also start from a fresh rig.
class TstApplicationPages : public QObject {
    Q_OBJECT
    PagesRig rig;

private Q_SLOTS:
    void init()
    {
        // The expected labels and toasts are Chinese, so the language is set here and not left to
        // the machine's locale.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        rig.up();
    }
    void cleanup() { rig.down(); }

    // A create whose answer was lost goes again with its key (one application); an edited
    // name is a new request; then the page closes for the new application's page.
    void createKeepsItsKeyUntilSettled()
    {
        ApplicationApplyPageState state(*rig.container);
        state.start();
        QTRY_VERIFY(state.loaded());
        QCOMPARE(state.view(), 3);
        // A single character is not enough for a name. Other tests create with a name and no
        // description, so it is the name that holds canCreate() back here.
        state.setName(QStringLiteral("林"));
        QVERIFY(!state.canCreate());
        // The blanks around the name are deliberate: the request is checked further down to carry
        // it trimmed.
        state.setName(QStringLiteral("  栖木茶室 "));
        state.setDescription(QStringLiteral("社区茶饮"));
        // Just one answer is cut. The first create() therefore ends in a toast and a kept request,
        // and the second one, with no field changed, is answered.
        rig.service->faults().cutAnswerOf = kCreate;
        rig.service->faults().cutAnswers = 1;
        state.create();
        QTRY_VERIFY(!state.busy());
        QTRY_COMPARE(rig.prompts->toasts.size(), 1);
        QVERIFY(state.keptCreate().has_value());
        state.create();
        QTRY_VERIFY(!state.busy());
        // Two requests reached the service but one application was made; the equal request keys
        // compared below are what ties them together.
        QTRY_COMPARE(rig.cert().creates, 1);
        const QList<Json> sent = rig.bodies(kCreate);
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent[0]["request_key"] == sent[1]["request_key"]);
        // Without a picked avatar the annex field is left out altogether, not sent as null or 0,
        // while the menu goes as an empty array.
        QVERIFY(sent[0]["menu"] == Json::array() && !sent[0].contains("avatar_annex_id"));
        QCOMPARE(jsonText(sent[0]["name"]), QStringLiteral("栖木茶室"));

        // A failure, then the name edited: a new key.
        ApplicationApplyPageState second(*rig.container);
        second.start();
        QTRY_VERIFY(second.loaded());
        second.setName(QStringLiteral("栖木书店"));
        rig.service->on(kCreate, [](const fake::FakeRequest &) -> Json { throw fake::FakeError(QString(), QString(), 502); }, true);
        second.create();
        QTRY_VERIFY(!second.busy());
        // Read before the next create(), because back() then moves on to the newer request.
        const Json firstKey = rig.bodies(kCreate).back()["request_key"];
        second.setName(QStringLiteral("栖木书屋"));
        second.create();
        QTRY_VERIFY(!second.busy());
        QVERIFY(rig.bodies(kCreate).back()["request_key"] != firstKey);
    }

    // An id of "0" and a missing id both count as no id, although the request itself succeeded.
    void createAnswersWithoutAnId_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("zero as text") << R"({"id":"0"})";
        QTest::newRow("none") << "{}";
    }
    void createAnswersWithoutAnId()
    {
        QFETCH(QString, answer);
        const Json data = Json::parse(answer.toStdString());
        rig.service->on(kCreate, [data](const fake::FakeRequest &) { return data; }, true);
        ApplicationApplyPageState state(*rig.container);
        state.start();
        QTRY_VERIFY(state.loaded());
        state.setName(QStringLiteral("栖木茶室"));
        // The spy is attached before create() so that no signal can slip past it. An answer
        // without an id must leave the page open: one toast, no longer busy, and no created
        // signal.
        QSignalSpy created(&state, &ApplicationApplyPageState::created);
        state.create();
        QTRY_COMPARE(rig.prompts->toasts.size(), 1);
        QVERIFY(!state.busy());
        QCOMPARE(created.size(), 0);
    }

    // The avatar is picked, re-encoded and uploaded; the create names its annex; the page
    // closes for the new application's management page.
    void avatarThenCreate()
    {
        ApplicationApplyPageState state(*rig.container);
        state.start();
        QTRY_VERIFY(state.loaded());
        state.setName(QStringLiteral("栖木茶室"));
        // The scripted choice has to be in place before pickAvatar() asks for a file.
        rig.prompts->chooseFiles({rig.picture(QStringLiteral("avatar.png"), 900)});
        state.pickAvatar();
        QTRY_VERIFY(state.avatarAnnexId() > 0);
        QVERIFY(!state.avatarPreview().isEmpty());
        // The id the page holds must be one the fake really stored, not just a positive number.
        QVERIFY(rig.cert().annexes.count(state.avatarAnnexId()));
        QSignalSpy created(&state, &ApplicationApplyPageState::created);
        state.create();
        QTRY_COMPARE(created.size(), 1);
        // The path ends in the new application's id. 601 is what the freshly filled fake hands out
        // here, so a change in its numbering shows up in this line.
        QCOMPARE(created[0][0].toString(), QStringLiteral("/applications/manage/601"));
        QCOMPARE(jsonInt(rig.bodies(kCreate).back()["avatar_annex_id"]), state.avatarAnnexId());
    }

    // A "manage" answer that arrives after the name was edited is dropped; one before is
    // applied and reported to the page.
    void lateRecordNeverOverwritesEdits()
    {
        ApplicationCertificationPageState page(*rig.container);
        page.setApplicationId(QString::number(fake::kHandmadeApplication));
        CertificationEditorState editor(*rig.container);
        editor.setPage(&page);
        rig.service->faults().holdAnswerOf = kManage;
        rig.service->faults().holdAnswers = 1;
        editor.start();
        // Waiting until the answer is held puts the edit exactly between the request and its
        // answer.
        QTRY_COMPARE(rig.service->heldAnswers(), 1);
        editor.setName(QStringLiteral("林晓手作坊"));
        rig.service->releaseHeldAnswers();
        // The expected outcome is that nothing changes, so there is no condition to wait for; a
        // QTRY check would pass at once, before the late record had a chance to arrive.
        QTest::qWait(200);
        QCOMPARE(editor.name(), QStringLiteral("林晓手作坊"));
        QVERIFY(!page.ready());

        // A second editor on the same page, with no edits, shows the other half: its record is
        // applied and makes the page ready.
        CertificationEditorState fresh(*rig.container);
        fresh.setPage(&page);
        fresh.start();
        QTRY_VERIFY(page.ready());
        QCOMPARE(fresh.name(), QStringLiteral("林晓手作"));
        QCOMPARE(page.bannerTitle(), QStringLiteral("尚未认证"));
    }

    // The licence request succeeds but its content is not base64. The viewer must stay closed and
    // a single toast tell the user.
    void licenseThatDoesNotDecode()
    {
        rig.service->on(QStringLiteral("user@qel_service_user_license"),
                        [](const fake::FakeRequest &) { return Json{{"content", "%%%not base64"}}; }, true);
        ApplicationCertificationPageState page(*rig.container);
        page.setApplicationId(QString::number(fake::kPropertyApplication));
        CertificationEditorState editor(*rig.container);
        editor.setPage(&page);
        editor.start();
        QTRY_VERIFY(editor.showsViewLicense());
        editor.viewLicense();
        QTRY_COMPARE(rig.prompts->toasts.size(), 1);
        QVERIFY(!editor.licenseOpen());
        // The version is sent as the number 2; the text "2" would not compare equal.
        QVERIFY(rig.bodies(QStringLiteral("user@qel_service_user_license"))[0]["version"] == Json(2));
    }

    // 林晓手作 from nothing to review: avatar, licence over several chunks, a city, submit; shown
    // in the workbench's pane, the finished submit tells the workbench to reload.
    void materialsGoToReview()
    {
        EmbeddedPage pane;
        QQuickItem view;
        view.setParentItem(&pane);
        // The page reaches the pane through the item attached below, whose parent is the pane. The
        // spy starts before any work so that reloads sent too early are counted as well.
        QSignalSpy paneReloads(&pane, &EmbeddedPage::changed);
        ApplicationCertificationPageState page(*rig.container);
        page.attach(&view);
        page.setApplicationId(QString::number(fake::kHandmadeApplication));
        CertificationEditorState editor(*rig.container);
        editor.setPage(&page);
        editor.start();
        QTRY_VERIFY(page.ready());
        QVERIFY(!editor.canSubmit());
        // The text names all three missing materials; the steps below supply them one by one, and
        // submitting opens up once the last is there.
        QCOMPARE(editor.missingText(), QStringLiteral("提交前还需：头像、营业执照、运营城市。"));
        rig.prompts->chooseFiles({rig.picture(QStringLiteral("avatar.png"), 600)});
        editor.pickAvatar();
        QTRY_VERIFY(editor.hasAvatar());
        rig.prompts->chooseFiles({rig.picture(QStringLiteral("license.png"), 1400)});
        editor.pickLicense();
        QTRY_VERIFY(editor.licenseOnFile());
        // More than one upload request proves the chunking. It depends on the 1400 by 1400 noise
        // picture staying large; a plain picture could fit into one chunk.
        QVERIFY(rig.bodies(QStringLiteral("user@qel_service_user_license_upload")).size() > 1);
        editor.chooseCity(double(fake::kShanghaiCity));
        QCOMPARE(editor.cityLabel(), QStringLiteral("上海市"));
        QVERIFY(editor.canSubmit());
        editor.submit();
        QTRY_COMPARE(page.bannerTitle(), QStringLiteral("认证审核中"));
        // Waited for separately, since the banner may change before the submit has finished its
        // last steps.
        QTRY_VERIFY(!editor.busy());
        QCOMPARE(editor.mode(), 1);
        QVERIFY(rig.prompts->toasts.contains(QStringLiteral("已提交认证审核")));
        const Json saved = rig.bodies(QStringLiteral("user@qel_service_user_save")).back();
        QVERIFY(saved["city_id"] == Json(fake::kShanghaiCity) && saved.contains("license_annex_id"));
        // Exactly one reload for the whole flow: neither the uploads nor the saving on the way may
        // trigger another.
        QCOMPARE(paneReloads.size(), 1);
        // Approved: the banner follows the reloaded record.
        rig.cert().review(fake::kHandmadeApplication, true);
        CertificationEditorState after(*rig.container);
        after.setPage(&page);
        after.start();
        QTRY_COMPARE(page.bannerTitle(), QStringLiteral("已完成认证"));
    }

    // A server failure during accept keeps the answer; the top retry sends the same key, and
    // the reloaded invitation shows it accepted with the way to the workbench.
    void acceptAfterAServerFailure()
    {
        ServiceInvitationPageState state(*rig.container);
        state.setInvitationId(QString::number(fake::kCornerShopInvitation));
        state.start();
        QTRY_VERIFY(state.hasInvitation());
        QCOMPARE(state.roleLabel(), QStringLiteral("运营管理员"));
        QCOMPARE(state.actions(), 1);
        QVERIFY(!state.validUntil().isEmpty());
        // The refusal is queued before respond(), so the first accept meets the 500.
        fake::FakeApplications::of(*rig.service).refuse << fake::FakeError(QString(), QString(), 500, Json::object());
        state.respond(true);
        QTRY_VERIFY(state.retryVisible());
        state.respond(true); // pending: no second answer
        // Gives a wrongly sent second answer time to reach the log before the requests are
        // counted.
        QTest::qWait(50);
        QCOMPARE(rig.bodies(kRespond).size(), 1);
        state.retry();
        QTRY_COMPARE(state.stateLabel(), QStringLiteral("已加入"));
        QCOMPARE(state.actions(), 2);
        const QList<Json> sent = rig.bodies(kRespond);
        QCOMPARE(sent.size(), 2);
        // The whole bodies are compared, so the retry repeats the key, the choice and the
        // invitation alike.
        QVERIFY(sent[0] == sent[1]);
        // The choice travels as the number 1 and the invitation id as text.
        QVERIFY(sent[0]["accept"] == Json(1) && sent[0]["invitation_id"] == Json("15"));
        state.openWorkbench();
        QCOMPARE(rig.router->location(), QStringLiteral("/applications/workbench"));
    }

    // An id the service does not know ends in the missing state; the page must not go on waiting
    // for an invitation.
    void unknownInvitation()
    {
        ServiceInvitationPageState state(*rig.container);
        state.setInvitationId(QStringLiteral("99"));
        state.start();
        QTRY_VERIFY(state.missing());
    }
};

// Supplies main() with the application object and event loop that the QTRY waits and image work
// need.
QTEST_MAIN(TstApplicationPages)
#include "tst_application_pages.moc"
