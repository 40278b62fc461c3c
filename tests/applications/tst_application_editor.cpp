// An application's profile and service-menu editor, its public profile, its QR card and its
// followers: the menu's rules as tables, what a load reads, what a save sends and how the
// service's answers and failures show, the menu operations through their dialogs, the
// profile's follow switch, and the followers' paging, filters, ordering and tag commands.
#include "core/api/api_exception.h"
#include "core/format/share_links.h"
#include "data/local/application_store.h"
#include "fake_people.h"
#include "handlers_application_team.h"
#include "handlers_applications.h"
#include "handlers_certification.h"
#include "l10n/app_locale.h"
#include "pages/applications/editor_page_state.h"
#include "pages/applications/editor_rules.h"
#include "pages/applications/fans_page_state.h"
#include "pages/applications/fans_rules.h"
#include "pages/applications/profile_page_state.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace editor_test {

// These names are matched whole against the operation recorded in the fake service's log. A name
// that matches nothing gives an empty list, and the tests that expect no request would then pass
// without checking anything.
const QString kEditorManage = QStringLiteral("user@qel_service_user_manage");
const QString kEditorSave = QStringLiteral("user@qel_service_user_save");
const QString kEditorDetail = QStringLiteral("user@qel_service_user_detail");
const QString kEditorFollow = QStringLiteral("user@qel_service_user_follow");
const QString kFans = QStringLiteral("user@qel_service_user_fans");
const QString kFanAssign = QStringLiteral("user@qel_service_user_fan_tag_assign");

// The key order title, type, content matters: Json keeps the order of insertion here, and
// normalizeAndLabels compares whole texts.
Json leaf(const char *title, const char *type, const char *content)
{
    return Json{{"title", title}, {"type", type}, {"content", content}};
}

// The children are "posts" entries with empty content, which pass the menu check, so a group of 9
// can fail only on its count and a group of 8 not at all. The group itself has no type or content.
Json group(const char *title, int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back(leaf("子项", "posts", ""));
    return Json{{"title", title}, {"items", items}};
}

// One rig serves the whole test class. The prompts and the navigator are made once and live across
// tests, while up() and down() renew the rest around each test.
struct EditorRig : test::SignedInFixture {
    std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
    std::shared_ptr<test::ScriptedNavigator> navigator = std::make_shared<test::ScriptedNavigator>();
    std::shared_ptr<Router> router;

    void up()
    {
        // The prompts object outlives a test, so its records are emptied here. Checks such as
        // toasts.value(0) count from the start of the current test.
        prompts->toasts.clear();
        prompts->dialogs.clear();
        setUp();
        // The overrides and the demo data go in before signIn(), so anything read from sign-in
        // onwards finds the scripted prompts, this router and a filled service.
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        router = std::shared_ptr<Router>(new Router(appRouteTable(), [](const QString &) { return std::optional<QString>(); }));
        container->overrideWithValue(routerProvider, router);
        // The three fakes are filled for the same user 7 that signs in below. Tests that index
        // following[7] or call directoryOf(7) depend on that number.
        apps().installDemo(7);
        fake::FakeApplicationTeam::of(*service).installDemo(7);
        fake::FakeCertification::of(*service).installDemo(7);
        signIn(QStringLiteral("7"));
    }
    void down()
    {
        // Open prompts and pushed pages are closed while the fixture still stands, then the
        // fixture itself goes.
        prompts->dismissAll();
        navigator->backAll();
        tearDown();
    }
    fake::FakeApplications &apps() { return fake::FakeApplications::of(*service); }
    // The result is a copy in log order, so first() is the oldest request and last() the newest. A
    // kept copy does not grow; the QTRY checks call this again on each poll.
    QList<fake::FakeRequest> requests(const QString &operation) const
    {
        QList<fake::FakeRequest> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == operation)
                out << r;
        return out;
    }
    // The id and the mode are set before start(), and the page comes back once its load has ended,
    // so callers can check it at once.
    std::unique_ptr<EditorState> editor(std::int64_t id, bool menu)
    {
        auto state = std::make_unique<EditorState>(*container);
        state->setManageId(QString::number(id));
        state->setMenuMode(menu);
        state->start();
        // QTRY_VERIFY returns without a value when it fails, which a function returning a pointer
        // cannot do, hence the void lambda. On a timeout the failure is recorded and the page is
        // still handed back, loading.
        [&] { QTRY_VERIFY(!state->loading()); }();
        return state;
    }
};

// Keys come out in the object's own order, so comparing with a list checks the order as well as
// the set of keys.
QStringList keysOf(const Json &object)
{
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

} // namespace editor_test

using namespace editor_test;

class TestApplicationEditor : public QObject {
    Q_OBJECT
    EditorRig rig;

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, and cleanup() after it, so
    // changes to the fake service do not carry over.
    void init()
    {
        // The expected toasts and errors are Chinese texts, so the language is fixed rather than
        // taken from the machine.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        rig.up();
    }
    void cleanup() { rig.down(); }

    // The save check's first error, in its order.
    void validateMenus_data()
    {
        // The menu travels as JSON text and is parsed again in the test. An empty error column
        // means that the menu is accepted.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("error");
        const auto row = [](const char *name, const Json &menu, const char *error) {
            QTest::newRow(name) << compactJsonText(menu) << QString::fromUtf8(error);
        };
        // Seven entries that are valid on their own, so only the limit of six can be what refuses
        // them.
        Json seven = Json::array();
        for (int i = 0; i < 7; ++i)
            seven.push_back(leaf("菜单", "posts", ""));
        row("seven entries", seven, "最多六个一级菜单");
        row("nine submenus", Json::array({group("组", 9)}), "每级最多八个子菜单");
        row("eight submenus", Json::array({group("组", 8)}), "");
        row("http web", Json::array({leaf("官网", "web", "http://a.cn")}), "请输入安全的 HTTPS 网址");
        // A user part before the host is refused even over https, with the same text as a plain
        // http address.
        row("web with user info", Json::array({leaf("官网", "web", "https://u@a.cn")}), "请输入安全的 HTTPS 网址");
        // Spaces around the address do not make it invalid; the check looks past them.
        row("https web", Json::array({leaf("官网", "web", " https://a.cn/x ")}), "");
        row("application abc", Json::array({leaf("友号", "application", "abc")}), "请输入有效的应用号网址或编号");
        row("application id", Json::array({leaf("友号", "application", "a0123456789abcdef0123")}), "");
        // The two sides of the limit for a first-level title: 20 characters pass, 21 do not. A
        // title that is too long gets the same message as a blank one.
        row("title of 20", Json::array({leaf("一二三四五六七八九十一二三四五六七八九十", "posts", "")}), "");
        row("title of 21", Json::array({leaf("一二三四五六七八九十一二三四五六七八九十一", "posts", "")}),
            "请填写每个一级菜单的名称");
        row("blank title", Json::array({leaf("  ", "posts", "")}), "请填写每个一级菜单的名称");
        // Submenu titles have a longer limit than first-level ones: 24 characters pass and 25 do
        // not, so a title of 21 to 24 characters is valid only inside a group.
        Json sub24 = group("组", 1);
        sub24["items"][0]["title"] = "一二三四五六七八九十一二三四五六七八九十一二三四";
        row("submenu title of 24", Json::array({sub24}), "");
        Json sub25 = sub24;
        sub25["items"][0]["title"] = "一二三四五六七八九十一二三四五六七八九十一二三四五";
        row("submenu title of 25", Json::array({sub25}), "请填写每个子菜单的名称");
        row("posts with content", Json::array({leaf("动态", "posts", "x")}), "城市圈入口不接受自定义跳转");
        // The check is given only the menu, not whether the application has a shop, so it lets
        // this through. The entry dialog is what holds "shop" back, as menuOperations shows.
        row("shop without a shop", Json::array({leaf("商店", "shop", "")}), "");
        row("empty introduction", Json::array({leaf("介绍", "introduction", " ")}), "请填写介绍");
        row("unknown type", Json::array({leaf("其他", "video", "x")}), "该服务类型尚未开放");
        // A missing type is refused like an unknown one, although normalizeMenus turns a missing
        // type into "introduction". Whether a menu is checked before or after normalizing
        // therefore changes the answer.
        row("no type", Json::array({Json{{"title", "无类型"}, {"content", "x"}}}), "该服务类型尚未开放");
    }
    void validateMenus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, error);
        const std::vector<Json> menus = jsonMaps(parseJson(menu));
        // No error comes back as an empty optional, which value_or turns into the empty text of
        // the table.
        QCOMPARE(applications::validateMenus(true, menus).value_or(QString()), error);
    }

    void normalizeAndLabels()
    {
        // A group keeps only title and items; leaves are title, type, content, trimmed.
        Json grouped{{"title", " 服务 "}, {"type", "web"}, {"content", "https://x.cn"}, {"extra", 1},
                     {"items", Json::array({Json{{"content", " 说明 "}, {"title", " 介绍 "}, {"id", 3}}, leaf("店", "shop", "x")})}};
        // The group loses its own type, content and extra key because it has items. Its first
        // child has no type and becomes "introduction" with the trimmed "说明"; the "x" of the shop
        // entry and the "ignored" of the posts entry are emptied, as those types carry no content.
        const Json saved = applications::normalizeMenus({grouped, leaf(" 动态", "posts", "ignored")});
        QCOMPARE(keysOf(saved[0]), (QStringList{"title", "items"}));
        // The child was written as content, title, id, so this shows the keys being put in a fixed
        // order and not merely filtered.
        QCOMPARE(keysOf(saved[0]["items"][0]), (QStringList{"title", "type", "content"}));
        QCOMPARE(compactJsonText(saved),
                 QStringLiteral(R"([{"title":"服务","items":[{"title":"介绍","type":"introduction","content":"说明"},)"
                                R"({"title":"店","type":"shop","content":""}]},{"title":"动态","type":"posts","content":""}])"));
        // The label falls back to that of "introduction" for an unknown or empty type. It never
        // reports an error; refusing such a type is left to validateMenus.
        const std::vector<std::pair<QString, QString>> labels{
            {"shop", "商店"}, {"posts", "应用号内容"}, {"web", "普通网址"}, {"application", "应用号网址"},
            {"introduction", "文字介绍"}, {"video", "文字介绍"}, {"", "文字介绍"}};
        for (const auto &[type, label] : labels)
            QCOMPARE(applications::menuTypeLabel(true, type), label);
        QCOMPARE(applications::menuTypeLabel(false, QStringLiteral("web")), QStringLiteral("Web address"));
    }

    void readEditorRecord()
    {
        // Missing fields are allowed: the version reads as 0, flags as false, texts and menu as
        // empty.
        const applications::EditorRecord bare = applications::readEditorRecord(Json{{"can_edit", true}});
        QCOMPARE(bare.version, std::int64_t(0));
        QVERIFY(bare.canEdit && !bare.nameLocked && !bare.hasShop && bare.menus.empty() && bare.name.isEmpty());
        // A pending review wins over can_edit, so the page is read-only even when the service says
        // that it may be edited.
        QVERIFY(!applications::readEditorRecord(Json{{"can_edit", true}, {"review_state", "pending"}}).canEdit);
        // The text "true" is not taken for the boolean, and it is not an error either: the record
        // is read and simply cannot be edited.
        QVERIFY(!applications::readEditorRecord(Json{{"can_edit", "true"}}).canEdit);
        // Either source can lock the name: a pending certification does so although
        // identity_locked is false.
        QVERIFY(applications::readEditorRecord(Json{{"identity_locked", false}, {"certification_state", "pending"}}).nameLocked);
        QVERIFY(applications::readEditorRecord(Json{{"has_shop", true}, {"name", nullptr}}).hasShop);
        // Unlike a missing or null field, a field of the wrong type refuses the whole record: a
        // number as name, 1.5 or "3" as version, an object as menu, an array in place of the
        // record. Any exception other than ApiException would leave the loop and fail the test.
        for (const Json &bad : {Json{{"name", 5}}, Json{{"description", Json::array()}}, Json{{"version", 1.5}},
                                Json{{"version", "3"}}, Json{{"menu", Json::object()}}, Json(Json::array())}) {
            bool refused = false;
            try {
                (void)applications::readEditorRecord(bad);
            } catch (const ApiException &e) {
                refused = e.code() == QLatin1String("API_RESPONSE_INVALID");
            }
            QVERIFY2(refused, qPrintable(compactJsonText(bad)));
        }
    }

    // 林晓手作 renamed by route: the body's keys in order, the service's change, the toast, the
    // page closed; its followers' directories get a newer snapshot.
    void saveSendsTheWholeRecord()
    {
        auto page = rig.editor(fake::kHandmadeApplication, false);
        QVERIFY(page->canEdit());
        QCOMPARE(page->name(), QStringLiteral("林晓手作"));
        // The load asks for the shop flag in profile mode too, not only when the menu is being
        // edited.
        QCOMPARE(jsonInt(rig.requests(kEditorManage).last().query["menu_shop"]), std::int64_t(1));
        // Copied before the save, so the version sent is compared with the one the page loaded.
        const std::int64_t version = rig.apps().applications[fake::kHandmadeApplication].version;
        // The list page goes beneath the edit page, so that closing the editor has somewhere to
        // return to. The last check of this test expects exactly that location.
        rig.router->go(QStringLiteral("/applications/manage/501"));
        rig.router->push(QStringLiteral("/applications/manage/501/edit"));
        page->setName(QStringLiteral(" 林晓手作坊 "));
        page->save();
        QTRY_COMPARE(rig.requests(kEditorSave).size(), 1);
        const Json body = rig.requests(kEditorSave).first().body;
        // The menu is in the body although only the name was edited: a profile save sends it
        // along, which is why a bad stored menu can stop one.
        QCOMPARE(keysOf(body), (QStringList{"name", "description", "menu", "id", "version", "request_key"}));
        QCOMPARE(jsonText(body["name"]), QStringLiteral("林晓手作坊"));
        QCOMPARE(jsonInt(body["id"]), fake::kHandmadeApplication);
        QCOMPARE(jsonInt(body["version"]), version);
        QVERIFY(body["menu"] == applications::normalizeMenus(page->menus()));
        // The answer arrives through the event loop, hence the polling. Once the toast is there,
        // the fake's record can be compared directly.
        QTRY_COMPARE(rig.prompts->toasts.value(0), QStringLiteral("已保存并生效"));
        QCOMPARE(rig.apps().applications[fake::kHandmadeApplication].name, QStringLiteral("林晓手作坊"));
        QTRY_COMPARE(rig.router->location(), QStringLiteral("/applications/manage/501"));
    }

    // A cut answer keeps the command: everything disabled, the same key again; a stale version
    // is refused with the service's text and the page is editable again.
    void failuresKeepOrDropTheCommand()
    {
        auto page = rig.editor(fake::kHandmadeApplication, false);
        rig.service->faults().cutAnswerOf = kEditorSave;
        // Only one answer is cut, so the retry below gets through.
        rig.service->faults().cutAnswers = 1;
        page->setDescription(QStringLiteral("新的简介"));
        page->save();
        QTRY_VERIFY(page->retryVisible());
        // Refreshing is blocked as well while the outcome is unknown; retry() is the way on from
        // this state.
        QVERIFY(!page->controlsEnabled() && !page->saveEnabled() && !page->canRefresh());
        page->retry();
        QTRY_VERIFY(!page->commandPending());
        const QList<fake::FakeRequest> sent = rig.requests(kEditorSave);
        QCOMPARE(sent.size(), 2);
        // The equal key marks both requests as one command. Separate commands get different keys,
        // as the tag test checks.
        QVERIFY(sent[0].body["request_key"] == sent[1].body["request_key"]);
        QCOMPARE(rig.apps().applications[fake::kHandmadeApplication].description, QStringLiteral("新的简介"));

        auto stale = rig.editor(fake::kHandmadeApplication, true);
        // The version is raised in the service after the page has loaded, so the page sends a
        // number one too low, as if someone else had saved in between.
        ++rig.apps().applications[fake::kHandmadeApplication].version;
        stale->save();
        QTRY_COMPARE(stale->errorText(), QStringLiteral("资料已被修改，请刷新后重试"));
        // A refusal is a definite answer, so the command is dropped and the controls come back,
        // unlike after the cut answer above.
        QVERIFY(!stale->commandPending() && stale->controlsEnabled());
    }

    // A bad stored menu stops a profile save before any request; a certified name waits for
    // recertification.
    void savesThatDoNotApply()
    {
        // The bad menu is stored before the page loads, so the profile editor receives it without
        // the user having touched the menu.
        rig.apps().applications[fake::kHandmadeApplication].menu = Json::array({leaf("官网", "web", "http://a.cn")});
        auto page = rig.editor(fake::kHandmadeApplication, false);
        page->save();
        QTRY_COMPARE(rig.prompts->toasts.value(0), QStringLiteral("请输入安全的 HTTPS 网址"));
        QVERIFY(rig.requests(kEditorSave).isEmpty());
        // One character is below the minimum of two. The name error shows at the field and adds no
        // toast, though the menu is still bad, so the next toast checked below is number 1.
        page->setName(QStringLiteral("林"));
        page->save();
        QCOMPARE(page->nameError(), QStringLiteral("至少两个字"));

        auto certified = rig.editor(fake::kPropertyApplication, false);
        QVERIFY(certified->nameLocked());
        certified->setName(QStringLiteral("栖木花园物业中心"));
        certified->save();
        QTRY_COMPARE(rig.prompts->toasts.value(1), QStringLiteral("已保存到重新认证资料，认证通过后生效"));
        // The save is accepted, but the published name stays as it was until certification passes.
        QCOMPARE(rig.apps().applications[fake::kPropertyApplication].name, QStringLiteral("栖木花园物业"));
    }

    // Through the dialogs: a first submenu asks first and turns the entry into a group;
    // removing its only submenu asks for the entry's own action again, and a dismissal keeps it.
    void menuOperations()
    {
        auto page = rig.editor(fake::kHandmadeApplication, true);
        QCOMPARE(page->menuHeader(), QStringLiteral("菜单结构 · 2/6"));
        // The answer is queued before the call that asks, so the confirmation finds it ready and
        // the entry dialog can open.
        rig.prompts->press(QStringLiteral("继续"));
        page->addSubmenu(0);
        QTRY_VERIFY(page->menuDialog());
        // This pointer is used only while the dialog is open; after the save has closed it, the
        // test asks the page again.
        MenuItemDialogState *dialog = page->menuDialog();
        dialog->setTitle(QStringLiteral(" 营业时间 "));
        // The title is filled but the content is not, so the save is refused and the dialog stays
        // open for the steps below.
        dialog->save();
        QCOMPARE(dialog->contentError(), QStringLiteral("请填写介绍"));
        dialog->setType(QStringLiteral("shop")); // 林晓手作 has no shop: not chosen
        QCOMPARE(dialog->type(), QStringLiteral("introduction"));
        dialog->setContent(QStringLiteral("每天 9:00–18:00"));
        dialog->save();
        QTRY_VERIFY(!page->menuDialog());
        // The entry keeps its title but loses its own type and content, which is what makes it a
        // group. The submenu title is stored trimmed.
        QCOMPARE(compactJsonText(page->menus()[0]),
                 QStringLiteral(R"({"title":"作品集","items":[{"title":"营业时间","type":"introduction","content":"每天 9:00–18:00"}]})"));

        // Taking away the last submenu would leave an entry with no action, so nothing is removed
        // until the dialog is saved. It opens with the group's title and the type "introduction".
        page->removeSubmenu(0, 0);
        QTRY_VERIFY(page->menuDialog());
        QCOMPARE(page->menuDialog()->type(), QStringLiteral("introduction"));
        QCOMPARE(page->menuDialog()->title(), QStringLiteral("作品集"));
        page->menuDialog()->cancel();
        QTRY_VERIFY(!page->menuDialog());
        // The cancelled dialog leaves the single submenu in place.
        QCOMPARE(menuItemsOf(page->menus()[0]).size(), size_t(1));

        page->renameGroup(0);
        QTRY_VERIFY(page->groupDialog());
        // A title of spaces counts as empty: the save does nothing and the dialog is still there
        // right after it.
        page->groupDialog()->setText(QStringLiteral("  "));
        page->groupDialog()->save();
        QVERIFY(page->groupDialog());
        page->groupDialog()->setText(QStringLiteral(" 服务 "));
        page->groupDialog()->save();
        QTRY_VERIFY(!page->groupDialog());
        QCOMPARE(jsonText(page->menus()[0]["title"]), QStringLiteral("服务"));
        // This removal takes effect at once, without a dialog, and leaves one of the two entries.
        page->removeMenu(1);
        QCOMPARE(page->menus().size(), size_t(1));
    }

    // Read-only while the record is under review.
    void reviewMakesItReadOnly()
    {
        // The review state is set before the page loads, because the page learns of it from the
        // record it reads.
        fake::FakeCertification::of(*rig.service).records[fake::kHandmadeApplication].reviewState = QStringLiteral("pending");
        auto page = rig.editor(fake::kHandmadeApplication, false);
        QVERIFY(!page->canEdit() && page->canRefresh());
        page->save();
        // A request that must not happen cannot be polled for, so the event loop gets 50 ms in
        // which one would show up.
        QTest::qWait(50);
        QVERIFY(rig.requests(kEditorSave).isEmpty());
    }

    // The profile of a followed application is its directory entry; turning the switch off
    // asks, and "再想想" sends nothing and leaves it on.
    void profileFollowSwitch()
    {
        // The local store must hold the directory before the profile starts. The check below that
        // no detail request was sent depends on it.
        runTask(LocalApplicationStore(rig.container->read(chatDatabaseProvider).get())
                    .save(fake::FakePeople::of(*rig.service).publish(7), rig.apps().directoryOf(7)));
        ProfileState profile(*rig.container);
        profile.setPublicId(QString::fromLatin1(fake::kFlowerShopPublicId));
        profile.start();
        QTRY_VERIFY(!profile.loading());
        QVERIFY(profile.following() && profile.followEnabled());
        QVERIFY(rig.requests(kEditorDetail).isEmpty());
        // The refusal is queued first; the dialog count then proves that the question was really
        // asked before the absence of a request is checked.
        rig.prompts->press(QStringLiteral("再想想"));
        profile.follow();
        QTRY_COMPARE(rig.prompts->dialogs.size(), size_t(1));
        QTest::qWait(50);
        QVERIFY(rig.requests(kEditorFollow).isEmpty());
        QVERIFY(profile.following());

        // Not followed, unavailable: from "detail"; no follow, message or recommending.
        const auto &list = rig.apps().following[7];
        // The demo data must keep at least one unavailable application among those that user 7
        // follows, since the search result is used directly. The id is copied out before the list
        // is cleared.
        const std::int64_t hidden = *std::find_if(list.begin(), list.end(), [this](std::int64_t id) {
            return !rig.apps().applications[id].available;
        });
        rig.apps().following[7].clear();
        ProfileState other(*rig.container);
        other.setPublicId(fake::FakeApplications::publicIdOf(hidden));
        other.start();
        QTRY_VERIFY(!other.loading());
        QVERIFY(other.hasRecord() && !other.followEnabled() && !other.showMessage() && !other.showRecommend());
        QCOMPARE(other.certificationLine(), QStringLiteral("未认证"));

        // The card is never started: its QR text follows from the public id alone.
        ApplicationCardState card(*rig.container);
        card.setPublicId(QString::fromLatin1(fake::kFlowerShopPublicId));
        QCOMPARE(card.qrText(), applicationShareUri(QString::fromLatin1(fake::kFlowerShopPublicId)).toString());
    }

    void readFansAnswer()
    {
        using applications::readFansAnswer;
        // An empty text, the text "null" and a JSON null all mean that there is no further page. A
        // number is a valid position and is kept as text, so 4520 becomes "4520".
        QVERIFY(!readFansAnswer(Json{{"next", ""}}).next);
        QVERIFY(!readFansAnswer(Json{{"next", "null"}}).next);
        QVERIFY(!readFansAnswer(Json{{"next", nullptr}}).next);
        QCOMPARE(readFansAnswer(Json{{"next", 4520}}).next.value_or(QString()), QStringLiteral("4520"));
        QVERIFY(!readFansAnswer(Json{{"list", Json::array({1, "x"})}}).total);
        // Entries that are not objects are skipped without refusing the answer, so of 1 and {} one
        // follower remains.
        QCOMPARE(readFansAnswer(Json{{"list", Json::array({1, Json::object()})}}).list.size(), size_t(1));
        // A tag without a version counts as version 1, whereas an editor record without one counts
        // as 0.
        QCOMPARE(applications::fanTagVersion(Json{{"id", 1}}), std::int64_t(1));
    }

    // Pages of 20 over 45; the tag filter and "Load more" together; tags put on and taken off
    // with 1 and 0.
    void followersPagesAndTags()
    {
        FansState fans(*rig.container);
        fans.setManageId(QString::number(fake::kHandmadeApplication));
        fans.start();
        QTRY_VERIFY(!fans.loading());
        QCOMPARE(fans.followers().size(), size_t(20));
        QCOMPARE(fans.total(), std::int64_t(45));
        QVERIFY(fans.showLoadMore());
        // The first pill stands for no filter and is selected at the start; the other two are
        // tags. The copy keeps their ids usable through the reloads below.
        const QList<FanPillValue> pills = fans.pills();
        QCOMPARE(pills.size(), 3);
        QVERIFY(pills[0].selected);
        fans.pick(pills[1].id);
        QTRY_VERIFY(!fans.loading());
        QCOMPARE(fans.total(), std::int64_t(23));
        QVERIFY(fans.showRename());
        QCOMPARE(fans.renameText(), QStringLiteral("老顾客"));
        // The second page brings the remaining 3 of 23. Its request carries both the tag and a
        // position in "before"; without the tag it would continue the unfiltered list.
        fans.loadMore();
        QTRY_VERIFY(!fans.loading());
        const Json more = rig.requests(kFans).last().query;
        QCOMPARE(jsonText(more["tag"]), pills[1].id);
        QVERIFY(!jsonText(more["before"]).isEmpty());
        QCOMPARE(fans.followers().size(), size_t(23));
        QVERIFY(!fans.showLoadMore());

        const QString follow = jsonText(fans.followers()[0]["follow"]);
        fans.assign(follow, pills[2].id, true);
        QTRY_COMPARE(rig.requests(kFanAssign).size(), 1);
        // The request is logged before its answer has been handled, so the next command waits for
        // busy() to end as well.
        QTRY_VERIFY(!fans.busy());
        fans.assign(follow, pills[2].id, false);
        QTRY_COMPARE(rig.requests(kFanAssign).size(), 2);
        QTRY_VERIFY(!fans.busy());
        const QList<fake::FakeRequest> sent = rig.requests(kFanAssign);
        // The number type is checked along with the value, so that a boolean does not pass for 1
        // or 0.
        QVERIFY(sent[0].body["active"].is_number_integer() && sent[0].body["active"] == 1);
        QVERIFY(sent[1].body["active"].is_number_integer() && sent[1].body["active"] == 0);
        QVERIFY(sent[0].body["request_key"] != sent[1].body["request_key"]);
        QCOMPARE(keysOf(sent[0].body), (QStringList{"id", "follow", "tag_id", "active", "request_key"}));

        // Deleting the selected tag clears the filter and shows everyone again.
        fans.deleteTag();
        QTRY_VERIFY(!fans.busy());
        QVERIFY(fans.selected().isEmpty() && fans.renameText().isEmpty());
        QCOMPARE(fans.total(), std::int64_t(45));
        QCOMPARE(fans.pills().size(), 2);
    }

    // A slower earlier load never overwrites a newer one; the same search again sends nothing.
    void supersededLoadsAreDropped()
    {
        FansState fans(*rig.container);
        fans.setManageId(QString::number(fake::kHandmadeApplication));
        rig.service->faults().holdAnswerOf = kFans;
        // Only the first answer is held back; the search that follows is answered normally and so
        // overtakes it.
        rig.service->faults().holdAnswers = 1;
        fans.start();
        // The first load must have reached the service before the search starts, otherwise the
        // search could be the one that is held.
        QTRY_COMPARE(rig.requests(kFans).size(), 1);
        fans.setSearch(QStringLiteral(" 王 "));
        fans.submitSearch();
        QTRY_VERIFY(!fans.loading());
        QCOMPARE(fans.total(), std::int64_t(5));
        rig.service->releaseHeldAnswers();
        // Time for the released answer to arrive. If it were applied, the total would go from 5
        // back to 45.
        QTest::qWait(200);
        QCOMPARE(fans.total(), std::int64_t(5));
        QCOMPARE(fans.followers().size(), size_t(5));
        // The earlier " 王 " was trimmed before it was sent, so this is the same search. The count
        // stays at 2: the first load and the one search.
        fans.setSearch(QStringLiteral("王"));
        fans.submitSearch();
        QCOMPARE(rig.requests(kFans).size(), 2);
        QCOMPARE(jsonText(rig.requests(kFans).last().query["name"]), QStringLiteral("王"));
    }
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestApplicationEditor)
#include "tst_application_editor.moc"
