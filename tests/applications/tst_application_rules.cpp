// The applications' decisions as tables: management sections, certification tags, error texts,
// role labels, the paging of the followed directory, the workbench's list answer, and the
// service menu's items with scripted prompts.
#include "core/api/api_exception.h"
#include "core/format/share_links.h"
#include "data/application_directory.h"
#include "l10n/app_locale.h"
#include "pages/applications/application_state.h"
#include "pages/applications/applications_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/scripted_ui.h"
#include "ui/application_menu.h"

#include <QTest>

using namespace velmora;
using namespace velmora::applications;

namespace {

// Wraps the inline literals for parseJson(); the table tests pass it their QByteArray column
// directly.
Json parsed(const char *text)
{
    return parseJson(std::string(text));
}

// Builds one followed application. Without a given public id it pads the number with zeros to 20
// digits after an "a": id 7 becomes "a", nineteen zeros and "7", id 21 "a", eighteen zeros and
// "21". Distinct ids thus give distinct public ids of equal length.
Json followed(int id, const char *name, const std::string &publicId = {})
{
    return Json{{"id", id},
                {"public_id", publicId.empty() ? "a" + std::string(20 - std::to_string(id).size(), '0') + std::to_string(id)
                                               : publicId},
                {"name", name},
                {"menu", Json::array()},
                {"following", true}};
}

// The ids ascend from 1 to count, the reverse of what the paging returns, so a result in the right
// order cannot come from simply passing the input through.
std::vector<Json> numbered(int count)
{
    std::vector<Json> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(followed(i, "App"));
    return out;
}

// Keeps the order of the items, so comparing the ids checks sorting as well as content.
QList<qint64> idsOf(const std::vector<Json> &items)
{
    QList<qint64> ids;
    for (const Json &item : items)
        ids << jsonInt(item["id"]);
    return ids;
}

// Reduces the sections to their keys, in order; a changed title does not fail these tests, a moved
// section does.
QStringList keysOf(const std::vector<Section> &sections)
{
    QStringList keys;
    for (const Section &s : sections)
        keys << s.key;
    return keys;
}

} // namespace

class TestApplicationRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Most rules here are told the language by a flag, but applicationsErrorText() takes none, so
    // the app's own language has to be fixed for its expected texts.
    void init() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }

    // A flag counts when it is the JSON value true. The text "true" and the number 1 leave the
    // record with the same three sections as no flags at all. The "developer" section appears just
    // in the row with all three flags, so the table does not say which of them brings it.
    void sectionsCountOnlyExactTrue_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("no flags") << QByteArray("{}") << QStringList{"overview", "posts", "certification"};
        QTest::newRow("can_edit as text") << QByteArray("{\"can_edit\":\"true\",\"can_fans\":1}")
                                          << QStringList{"overview", "posts", "certification"};
        QTest::newRow("edit") << QByteArray("{\"can_edit\":true}")
                              << QStringList{"overview", "posts", "menu", "shop", "profile", "certification"};
        QTest::newRow("all") << QByteArray("{\"can_edit\":true,\"can_fans\":true,\"can_members\":true}")
                             << QStringList{"overview", "posts",   "menu",     "shop",     "fans",
                                            "profile",  "certification", "members", "developer"};
    }
    void sectionsCountOnlyExactTrue()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, keys);
        QCOMPARE(keysOf(applicationSections(parseJson(record))), keys);
    }

    // The rows that matter are the contradictory ones. A pending state wins over certified true,
    // so the tag reads as under review; an approved state without the certified flag still reads
    // as not certified. An empty record falls back to the muted tag.
    void certificationTags_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::addColumn<int>("tone");
        QTest::newRow("certified") << QByteArray("{\"certified\":true,\"certification_state\":\"approved\"}") << "已认证"
                                   << "Certified" << int(Tone::Success);
        QTest::newRow("certified but pending") << QByteArray("{\"certified\":true,\"certification_state\":\"pending\"}")
                                               << "认证审核中" << "Under review" << int(Tone::Info);
        QTest::newRow("approved, not certified") << QByteArray("{\"certified\":false,\"certification_state\":\"approved\"}")
                                                 << "未认证" << "Not certified" << int(Tone::Muted);
        QTest::newRow("rejected") << QByteArray("{\"certification_state\":\"rejected\"}") << "认证未通过"
                                  << "Not approved" << int(Tone::Danger);
        QTest::newRow("nothing") << QByteArray("{}") << "未认证" << "Not certified" << int(Tone::Muted);
    }
    void certificationTags()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        QFETCH(int, tone);
        const Json json = parseJson(record);
        QCOMPARE(certificationTag(json, true).label, zh);
        QCOMPARE(certificationTag(json, false).label, en);
        QCOMPARE(int(certificationTag(json, true).tone), tone);
        // The tag's own flag must agree with isCertified() for the same record, including the
        // contradictory rows, so that the two ways of asking cannot drift apart.
        QCOMPARE(certificationTag(json, true).certified, isCertified(json));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        const QString off = QStringLiteral("应用号暂未开放，请稍后再试。");
        // Four codes, for a missing or switched-off service, share one text. Their message is
        // empty, and the code names the row, so a failure tells which code broke.
        for (const char *code : {"API_ENDPOINT_UNAVAILABLE", "ROUTE_MODULE_NOT_INSTALLED", "ROUTE_MODULE_UNINSTALLED",
                                 "SERVICE_UNAVAILABLE"})
            QTest::newRow(code) << code << "" << off;
        // For a code without a text of its own the service's message is shown unchanged.
        QTest::newRow("service message") << "APPLICATION_FORBIDDEN" << "没有权限" << "没有权限";
        QTest::newRow("network") << "API_NETWORK_FAILED" << "" << "网络连接失败，请检查网络后重试";
    }
    void errorTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // The rule takes an exception pointer, as a catch block would capture it;
        // make_exception_ptr supplies one without a throw.
        QCOMPARE(applicationsErrorText(std::make_exception_ptr(ApiException(code, message))), text);
    }

    // An unknown role gets the general word for a member in Chinese but its raw name in English.
    // The invitation line shows the same split: the translated role in Chinese, the raw one in
    // English.
    void roleLabels()
    {
        QCOMPARE(applicationRoleLabel(QStringLiteral("owner"), true), QStringLiteral("所有者"));
        QCOMPARE(applicationRoleLabel(QStringLiteral("admin"), true), QStringLiteral("运营管理员"));
        QCOMPARE(applicationRoleLabel(QStringLiteral("editor"), true), QStringLiteral("内容编辑"));
        QCOMPARE(applicationRoleLabel(QStringLiteral("guest"), true), QStringLiteral("成员"));
        QCOMPARE(applicationRoleLabel(QStringLiteral("guest"), false), QStringLiteral("guest"));
        QCOMPARE(invitationRoleLine(Json{{"role", "editor"}}, true), QStringLiteral("邀请你成为内容编辑"));
        QCOMPARE(invitationRoleLine(Json{{"role", "editor"}}, false), QStringLiteral("Invitation: editor"));
    }

    // The cursor is the last id of the page just shown, and the next page takes the ids below it.
    // With ids 1 to 21 the first page runs from 21 down to 2 and returns "2", which leaves 1 for
    // the second. "0" serves both as the starting cursor and as the sign that nothing follows.
    void followedPages()
    {
        // 21: the 20 highest ids and a cursor; the next page holds the last one alone.
        const FollowedPage first = pageFollowed(numbered(21), QString(), QStringLiteral("0"), false);
        QCOMPARE(first.list.size(), std::size_t(20));
        QCOMPARE(idsOf(first.list).first(), 21);
        QCOMPARE(idsOf(first.list).last(), 2);
        QCOMPARE(first.next, QStringLiteral("2"));
        // The full list is passed again; the cursor alone decides where the second page begins.
        const FollowedPage second = pageFollowed(numbered(21), QString(), first.next, true);
        QCOMPARE(idsOf(second.list), QList<qint64>{1});
        QCOMPARE(second.next, QStringLiteral("0"));
        // Exactly 20: no further page.
        QCOMPARE(pageFollowed(numbered(20), QString(), QStringLiteral("0"), false).next, QStringLiteral("0"));
        // Both sides lower-cased: an upper-case query finds a public id; blanks keep all.
        std::vector<Json> apps{followed(5, "街角咖啡", "a0123456789abcdef0123"), followed(9, "晨光面包房"),
                               followed(7, "巷口咖啡馆")};
        // The query is trimmed as well, and part of a public id is enough to match.
        QCOMPARE(idsOf(pageFollowed(apps, QStringLiteral(" A0123456789ABC "), QStringLiteral("0"), false).list),
                 QList<qint64>{5});
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces. The input order is 5, 9, 7, so 7 before 5 also shows the sorting.
        QCOMPARE(idsOf(pageFollowed(apps, QStringLiteral("咖啡"), QStringLiteral("0"), false).list),
                 (QList<qint64>{7, 5}));
        QCOMPARE(idsOf(pageFollowed(apps, QStringLiteral("  "), QStringLiteral("0"), false).list),
                 (QList<qint64>{9, 7, 5}));
    }

    // Entries that are not objects, here 1 and "x", are dropped and the rest keep their order. A
    // cursor sent as a number is turned into text, so 17 becomes "17".
    void listAnswers()
    {
        const FollowedPage page = readListAnswer(parsed("{\"list\":[{\"id\":3},1,\"x\",{\"id\":2}],\"next\":17}"));
        QCOMPARE(idsOf(page.list), (QList<qint64>{3, 2}));
        QCOMPARE(page.next, QStringLiteral("17"));
        // No cursor (or an empty one) is the last page, never an endless "Load more".
        QCOMPARE(readListAnswer(parsed("{\"list\":[]}")).next, QStringLiteral("0"));
        QCOMPARE(readListAnswer(parsed("{\"next\":\" \"}")).next, QStringLiteral("0"));
        // Invitations are filtered in the same way: the null entry is gone and one remains.
        QCOMPARE(readInvitations(parsed("{\"invitations\":[{\"id\":1},null]}")).size(), std::size_t(1));
    }

    // In search, a query of blanks counts as no query and shows the hint, while a real one is
    // quoted trimmed. The synced flag changes the followed list's text; the workbench keeps its
    // plain text even when not synced.
    void emptyTexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle search") << int(DirectoryMode::Search) << "  " << true
                                     << "输入名称或编号，搜索已关注的应用号";
        QTest::newRow("no results") << int(DirectoryMode::Search) << " 咖啡 " << true << "没有找到“咖啡”相关的结果";
        QTest::newRow("workbench") << int(DirectoryMode::Workbench) << "" << false << "暂无应用号";
        QTest::newRow("followed") << int(DirectoryMode::Followed) << "" << true
                                  << "暂无关注的应用号\n可扫描应用号二维码，或从同城圈内容进入介绍页关注";
        QTest::newRow("not synced") << int(DirectoryMode::Followed) << "" << false
                                    << "应用号资料尚未同步，请连接服务器完成同步。";
    }
    void emptyTexts()
    {
        QFETCH(int, mode);
        QFETCH(QString, query);
        QFETCH(bool, synced);
        QFETCH(QString, text);
        // The table holds the mode as an int, which needs no metatype registration, and it is
        // turned back into the enum here.
        QCOMPARE(directoryEmptyText(DirectoryMode(mode), query, synced, true), text);
    }

    // Both entries carry the public id "a1" on purpose: the lookup must return the earlier one, id
    // 1. An id that is not in the list gives an empty result.
    void directoryFindsTheFirstByPublicId()
    {
        const Json json{{"enabled", true},
                        {"verified", true},
                        {"following", Json::array({followed(1, "one", "a1"), followed(2, "two", "a1")})}};
        const ApplicationDirectory directory = ApplicationDirectory::fromJson(json);
        QCOMPARE(jsonInt((*directory.followed(QStringLiteral("a1")))["id"]), 1);
        QVERIFY(!directory.followed(QStringLiteral("a2")));
        // A share link must read back as an application id, so building and reading links have to
        // change together.
        QVERIFY(applicationIdFromLink(applicationShareUri(QStringLiteral("a0123456789abcdef0123")).toString()));
    }

    // The fixed words come before the public ids: "/applications/workbench" is the workbench.
    void workbenchIsNoPublicId()
    {
        // The real route table is used, since the order of its entries is what this test guards.
        Router router(appRouteTable(), [](const QString &) { return std::optional<QString>(); });
        QVERIFY(router.hasRoute(QStringLiteral("/applications/workbench")));
        router.go(QStringLiteral("/applications/workbench"));
        const PageEntry &top = router.rootStack()->entries().back();
        QCOMPARE(top.content.properties.value(QStringLiteral("workbench")).toBool(), true);
        router.go(QStringLiteral("/applications/following"));
        // The entry is fetched again after the second go(); top belongs to the workbench visit.
        // Both addresses must lead to a page whose workbench property tells them apart.
        QCOMPARE(router.rootStack()->entries().back().content.properties.value(QStringLiteral("workbench")).toBool(),
                 false);
        // The id check refuses the word too, so it cannot pass for a public id elsewhere, for
        // instance in a menu item.
        QVERIFY(!applicationIdOf(QStringLiteral("workbench")));
    }

    // Each row gives a menu item, the public id of the application it belongs to, and the one
    // toast expected; an empty toast means that none may appear.
    void menuItems_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("publicId");
        QTest::addColumn<QString>("toast");
        QTest::newRow("shop without an id") << QByteArray("{\"type\":\"shop\"}") << "" << "商店暂不可用";
        // The customer shop is not part of the client yet.
        QTest::newRow("shop by share link") << QByteArray("{\"type\":\"shop\"}")
                                            << applicationShareUri(QStringLiteral("a0123456789abcdef0123")).toString()
                                            << "商店暂不可用";
        // The web rows each break one rule: the scheme must be https, and blanks, backslashes and
        // user info are refused. All of them get the same toast.
        QTest::newRow("web over http") << QByteArray("{\"type\":\"web\",\"content\":\"http://a.cn\"}") << ""
                                       << "非安全网址无法访问";
        QTest::newRow("web with a space") << QByteArray("{\"type\":\"web\",\"content\":\"https://a.cn/a b\"}") << ""
                                          << "非安全网址无法访问";
        QTest::newRow("web with a backslash") << QByteArray("{\"type\":\"web\",\"content\":\"https://a.cn\\\\x\"}") << ""
                                              << "非安全网址无法访问";
        QTest::newRow("web with user info") << QByteArray("{\"type\":\"web\",\"content\":\"https://u@a.cn\"}") << ""
                                            << "非安全网址无法访问";
        QTest::newRow("application not an id") << QByteArray("{\"type\":\"application\",\"content\":\"abc\"}") << ""
                                               << "非安全网址无法访问";
        // The word is a real address in the router, so the item must be refused by the id check
        // before it could open the workbench.
        QTest::newRow("application workbench") << QByteArray("{\"type\":\"application\",\"content\":\"workbench\"}") << ""
                                               << "非安全网址无法访问";
        // With no callback given, a posts item does nothing at all: no toast and no dialog.
        QTest::newRow("posts without a handler") << QByteArray("{\"type\":\"posts\"}") << "a0123456789abcdef0123" << "";
    }
    // Every row builds its own container, so toasts cannot carry over from the row before.
    void menuItems()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, publicId);
        QFETCH(QString, toast);
        ProviderContainer container;
        auto prompts = std::make_shared<test::ScriptedPrompts>();
        // The provider is given the base type, while the test keeps the scripted object to read
        // back what was shown.
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider,
                                    std::shared_ptr<Navigator>(std::make_shared<test::ScriptedNavigator>()));
        container.overrideWithValue(routerProvider, std::shared_ptr<Router>(new Router(appRouteTable(), [](const QString &) {
                                        return std::optional<QString>();
                                    })));
        ApplicationState state(container);
        openApplicationMenuItem(state, parseJson(item), publicId);
        // The whole list is compared, so a second toast fails the row just as a missing one does.
        QCOMPARE(prompts->toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        QVERIFY(prompts->dialogs.empty());
        container.dispose();
    }

    // Covers the two outcomes the table leaves out: a posts item with a callback, and an item
    // shown in a dialog.
    void menuIntroductionAndPosts()
    {
        ProviderContainer container;
        auto prompts = std::make_shared<test::ScriptedPrompts>();
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        ApplicationState state(container);
        int posts = 0;
        // The callback runs before the call returns, so the counter can be checked without
        // waiting.
        openApplicationMenuItem(state, parsed("{\"type\":\"posts\"}"), QString(), [&posts] { ++posts; });
        QCOMPARE(posts, 1);
        // An introduction (or any other type) is its text, plain, in a dialog that "关闭" closes.
        openApplicationMenuItem(state, parsed("{\"type\":\"introduction\",\"title\":\"营业时间\",\"content\":\"<b>9:00</b>\"}"),
                                QString());
        // One dialog after both calls also proves that the posts item opened none.
        QCOMPARE(prompts->dialogs.size(), std::size_t(1));
        const DialogRequest &dialog = prompts->dialogs.front();
        QCOMPARE(dialog.title, QStringLiteral("营业时间"));
        // The tags must survive literally: content written by a service is shown as text and not
        // rendered as markup.
        QCOMPARE(dialog.selectableText, QStringLiteral("<b>9:00</b>"));
        QCOMPARE(dialog.actions.size(), std::size_t(1));
        QCOMPARE(dialog.actions.front().label, QStringLiteral("关闭"));
        QVERIFY(dialog.dismissible);
        // The open dialog is ended before the container goes; the reference to it above is not
        // used after this.
        prompts->dismissAll();
        container.dispose();
    }
};

// Provides main(). The include after it brings in the meta-object code, which a Q_OBJECT class
// defined in a .cpp file needs in that same file.
QTEST_MAIN(TestApplicationRules)
#include "tst_application_rules.moc"
