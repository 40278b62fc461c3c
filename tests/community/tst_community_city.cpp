// The city binding page against the fake service: a free first binding, a paid change with
// its pay password, the change key stored before "change" leaves and checked when the page
// opens again, what "change_status" answers lead to, the search, the suggestions after
// consent; and the province and city sheet's model.
#include "community_rig.h"
#include "core/time/clock.h"
#include "data/local/chat_database_providers.h"
#include "pages/community/community_city_page_state.h"
#include "pages/community/province_city_picker_state.h"
#include "platform/device_location.h"
#include "state/community.h"
#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace velmora;
using velmora::test::CommunityRig;
using velmora::test::runTask;

namespace {

// Creates the page and returns once the stored change key has been looked up. The city list may
// still be loading then, so callers go on with waitForView(). Embedding is set before that wait,
// and the page must not outlive the rig whose container it uses.
std::unique_ptr<CommunityCityPageState> openPage(CommunityRig &rig, bool embedded = false)
{
    auto page = std::make_unique<CommunityCityPageState>(rig.container);
    page->setEmbedded(embedded);
    // Watches the rows for breaks of the item model rules and reports them as test failures. The
    // page is its parent, so it is deleted along with the page.
    new QAbstractItemModelTester(page->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest, page.get());
    runTask(page->pendingLoaded());
    return page;
}

// Waits for the view and for the end of the running work together, since a page can already show
// the view while it is still busy. Gives false after ten seconds.
bool waitForView(CommunityCityPageState &page, CommunityCityPageState::View view)
{
    return QTest::qWaitFor([&] { return page.view() == view && !page.busy(); }, 10000);
}

// Marks rows that cannot be chosen with "(off)", whether the city is closed or is the current one.
// Where the difference matters, the slots check the current flag as well.
QStringList rowTitles(CommunityCityPageState &page)
{
    QStringList titles;
    for (const auto &row : page.rows()->rows())
        titles << row.title + (row.open && !row.current ? QString() : QStringLiteral("(off)"));
    return titles;
}

// Writes the binding straight into the service. Call it before openPage(), so that the page loads
// as that of a bound account.
void bind(CommunityRig &rig, std::int64_t cityId)
{
    rig.community().bindings[rig.userId] = {cityId, 1};
}

} // namespace

// Follows a city change through its request key. quoteCity() fetches the price under a key,
// confirm() stores that key, sends "change" and removes the key on success, and a page that opens
// with a key still stored asks "change_status" first. The slots about the page each build their
// own rig, so bindings, stored keys and recorded prompts do not carry over. Answers to dialogs and
// pay sheets are given before the call that raises them.
class TstCommunityCity : public QObject {
    Q_OBJECT

private slots:
    void firstBindingIsFree()
    {
        CommunityRig rig;
        auto page = openPage(rig);
        QSignalSpy closed(page.get(), &CommunityCityPageState::closeRequested);
        QVERIFY(waitForView(*page, CommunityCityPageState::List));
        // The heading for an account without a city; after the binding it changes, as the end of
        // the slot checks.
        QCOMPARE(page->heading(), QStringLiteral("从你的城市开始"));
        QVERIFY(runTask(page->quoteCity(330100)));
        QCOMPARE(page->view(), CommunityCityPageState::Quote);
        QCOMPARE(page->quoteTitle(), QStringLiteral("杭州"));
        QCOMPARE(page->priceText(), QStringLiteral("首次绑定免费"));
        QVERIFY(runTask(page->confirm()));
        QCOMPARE(rig.prompts->paySheets.size(), size_t(0));
        // The whole body is compared, so a free binding must send the request key and nothing
        // else, no pay password either.
        QVERIFY(rig.last("change").body == (Json{{"request_key", page->requestKey()->toStdString()}}));
        QCOMPARE(rig.community().bindings[rig.userId].cityId, 330100);
        QCOMPARE(rig.prompts->toasts, QStringList{QStringLiteral("城市绑定已更新")});
        QCOMPARE(closed.size(), 1);
        // The key has to go after success, or the next opening would check a change that is
        // already finished.
        QVERIFY(!runTask(rig.secure->read(page->storeKey())));
        QVERIFY(page->storeKey().startsWith(QLatin1String("community.city-change.")));
        // The account's number ends the name, so two accounts on one device do not share a pending
        // change.
        QVERIFY(page->storeKey().endsWith(QLatin1String("_10004")));
        QTRY_COMPARE(page->heading(), QStringLiteral("选择新的城市")); // the start data reloaded
    }

    void embeddedStaysAfterBinding()
    {
        CommunityRig rig;
        auto page = openPage(rig, true);
        QSignalSpy closed(page.get(), &CommunityCityPageState::closeRequested);
        // An embedded page binds like the other and shows its message, but does not ask to be
        // closed.
        QVERIFY(waitForView(*page, CommunityCityPageState::List));
        QVERIFY(runTask(page->quoteCity(310100)));
        QVERIFY(runTask(page->confirm()));
        QCOMPARE(rig.prompts->toasts.size(), 1);
        QCOMPARE(closed.size(), 0);
    }

    void paidChangeAsksThePayPassword()
    {
        CommunityRig rig;
        // With a city already bound, the next quote has a price.
        bind(rig, 310100);
        auto page = openPage(rig);
        QVERIFY(waitForView(*page, CommunityCityPageState::List));
        QVERIFY(runTask(page->quoteCity(330100)));
        QCOMPARE(page->priceText(), QStringLiteral("本次消耗 20.00 雀雀豆"));

        // Declined: nothing stored, nothing sent.
        rig.prompts->answerPaySheet(std::nullopt);
        // Turning the pay sheet down is a choice and not a failure, so confirm() still gives true.
        QVERIFY(runTask(page->confirm()));
        QCOMPARE(rig.prompts->paySheets.back().amount, std::optional<QString>(QStringLiteral("20.00 豆")));
        QCOMPARE(rig.prompts->paySheets.back().title, QStringLiteral("换绑至 杭州"));
        QVERIFY(rig.prompts->paySheets.back().fullPage);
        QCOMPARE(rig.calls("change"), 0);
        QVERIFY(!runTask(rig.secure->read(page->storeKey())));

        rig.prompts->answerPaySheet(QStringLiteral("975310"));
        QVERIFY(runTask(page->confirm()));
        QCOMPARE(jsonText(rig.last("change").body["pay_password"]), QStringLiteral("975310"));
        QCOMPARE(rig.community().bindings[rig.userId].cityId, 330100);
        // The wallet counts hundredths: 28000 is the 280.00 beans left after the 20.00 were paid.
        QCOMPARE(fake::FakeErrands::of(rig.service).wallet(rig.userId).balances[QStringLiteral("QQD")], 28000);
    }

    void paidChangeWithoutPayPasswordSetsOneFirst()
    {
        // This account has no pay password, so confirm() opens the page for setting one before it
        // shows a pay sheet.
        CommunityRig rig(10003);
        bind(rig, 310100);
        auto page = openPage(rig);
        QVERIFY(waitForView(*page, CommunityCityPageState::List));
        QVERIFY(runTask(page->quoteCity(330100)));
        // Counted before the start, so that the reload after coming back can be told from earlier
        // ones.
        const int boots = rig.calls("bootstrap");
        // Started without waiting for its end: the task stays open until the pushed page is left,
        // which happens further down, so runTask() here would hold up the slot.
        auto confirming = test::start(page->confirm());
        QTRY_COMPARE(rig.navigator->pushed.size(), size_t(1));
        QVERIFY(rig.navigator->pushed[0].page.toString().contains(QLatin1String("PayPasswordPage")));
        rig.navigator->back();
        QTRY_VERIFY(confirming->done);
        // Coming back without a password must leave the binding alone: no change is sent and no
        // pay sheet shown.
        QCOMPARE(rig.calls("change"), 0);
        QCOMPARE(rig.prompts->paySheets.size(), size_t(0));
        QTRY_VERIFY(rig.calls("bootstrap") > boots);
    }

    // The answer of "change" is lost after the service applied it: the key is already stored,
    // the page insists on checking, and opening it again checks by itself and finishes.
    void droppedChangeAnswerIsCheckedOnReopening()
    {
        CommunityRig rig;
        bind(rig, 310100);
        // Kept outside the block, because the first page is destroyed at its end, as if the user
        // had left it.
        QString storeKey;
        {
            auto page = openPage(rig);
            storeKey = page->storeKey();
            QVERIFY(waitForView(*page, CommunityCityPageState::List));
            QVERIFY(runTask(page->quoteCity(320100)));
            // Cuts one answer of "change" only: the service carries the change out, but the client
            // sees a failed call.
            rig.service.faults().cutAnswerOf = QStringLiteral("user@qel_community_user_change");
            rig.service.faults().cutAnswers = 1;
            rig.prompts->answerPaySheet(QStringLiteral("975310"));
            QVERIFY(!runTask(page->confirm()));
            QCOMPARE(page->view(), CommunityCityPageState::Recovery);
            QVERIFY(!page->errorText().isEmpty());
            // The stored key must be the one the page is waiting on, since the next page has
            // nothing else to ask with.
            QCOMPARE(runTask(rig.secure->read(storeKey)), page->pendingKey());
            QCOMPARE(rig.community().bindings[rig.userId].cityId, 320100);
        }
        // Built by hand instead of with openPage(), because the spy has to listen before the
        // loading runs: the close request may come during it.
        auto again = std::make_unique<CommunityCityPageState>(rig.container);
        QSignalSpy closed(again.get(), &CommunityCityPageState::closeRequested);
        runTask(again->pendingLoaded());
        QTRY_COMPARE(closed.size(), 1);
        // One status request settles the matter; the change itself stays at the single call made
        // by the first page.
        QCOMPARE(rig.calls("change_status"), 1);
        QCOMPARE(rig.calls("change"), 1); // never sent twice
        QCOMPARE(rig.prompts->toasts, QStringList{QStringLiteral("城市绑定已更新")});
        QVERIFY(!runTask(rig.secure->read(storeKey)));
    }

    // A stored key is checked when the page opens.
    void statusAnswers()
    {
        CommunityRig rig;
        bind(rig, 310100);
        // Of the same length, 32 characters, as the keys the page makes itself.
        const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString storeKey = QStringLiteral("community.city-change.") + accountFolderName(10004);
        // The cases below place the expiry around this moment: 60 seconds ahead is still open, one
        // second back has expired.
        const std::int64_t now = Clock::system().nowSeconds();
        // Writes the key again for each case, since the case before may have removed it, and then
        // waits until the page has decided on a view.
        const auto open = [&] {
            runTask(rig.secure->write(storeKey, key));
            auto page = openPage(rig);
            (void)QTest::qWaitFor([&] { return !page->busy() && page->view() != CommunityCityPageState::Loading; }, 10000);
            return page;
        };
        {
            // Not done and not expired: the quote again, confirmable under the key.
            rig.community().changes[key] = {rig.userId, 330100, 2000, now + 60, false};
            auto page = open();
            // Ties the name built by hand above to the page's own; if they differed, the page
            // would not find the key.
            QCOMPARE(page->storeKey(), storeKey);
            QCOMPARE(page->view(), CommunityCityPageState::Quote);
            QVERIFY(page->pending());
            QCOMPARE(page->requestKey(), std::optional<QString>(key));
            QCOMPARE(page->quoteTitle(), QStringLiteral("杭州"));
        }
        {
            // Expired: the key goes, the list shows.
            rig.community().changes[key].expiresAt = now - 1;
            auto page = open();
            QCOMPARE(page->view(), CommunityCityPageState::List);
            QVERIFY(!page->pending());
            // An expired change can no longer complete, so its key is dropped, unlike in the case
            // below, where the outcome stays unknown.
            QVERIFY(!runTask(rig.secure->read(storeKey)));
        }
        {
            // Mend: without an integer "expires_at" the change may still complete: the key
            // stays and the page keeps asking to check.
            rig.service.on(QStringLiteral("user@qel_community_user_change_status"),
                           [](const fake::FakeRequest &) { return Json{{"completed", false}, {"expires_at", "soon"}}; },
                           true);
            auto page = open();
            QCOMPARE(page->view(), CommunityCityPageState::Recovery);
            QVERIFY(!page->errorText().isEmpty());
            QCOMPARE(runTask(rig.secure->read(storeKey)), std::optional<QString>(key));
        }
    }

    void quoteKeyFollowsTheCity()
    {
        CommunityRig rig;
        auto page = openPage(rig);
        QVERIFY(waitForView(*page, CommunityCityPageState::List));
        // The quote is refused, yet the page already holds a request key, which the next lines
        // read.
        QVERIFY(!runTask(page->quoteCity(330300))); // closed
        QVERIFY(!page->errorText().isEmpty());
        QCOMPARE(page->view(), CommunityCityPageState::List);
        const QString first = *page->requestKey();
        QCOMPARE(first.size(), 32);
        runTask(page->quoteCity(330300));
        // Trying the same city again keeps its key, so the service can see it as the same request.
        QCOMPARE(*page->requestKey(), first);
        QVERIFY(runTask(page->quoteCity(330100)));
        // A key belongs to one city, so another city gets a new one.
        QVERIFY(*page->requestKey() != first);
        const QString second = *page->requestKey();
        page->chooseAgain();
        QCOMPARE(page->view(), CommunityCityPageState::List);
        QVERIFY(runTask(page->quoteCity(330100)));
        // Going back to the list drops the key as well: even the same city then starts a new
        // request.
        QVERIFY(*page->requestKey() != second);
    }

    void searchAndSuggestions()
    {
        CommunityRig rig;
        bind(rig, 330100);
        rig.container.overrideWithValue(geoPlatformProvider,
                                        fixedGeoPlatform(30.2741, 120.1551, Clock::system()));
        auto page = openPage(rig);
        QVERIFY(waitForView(*page, CommunityCityPageState::List));
        page->setQuery(QStringLiteral("   "));
        // A query of spaces alone counts as no search, and without a search or suggestions the
        // rows are empty.
        QVERIFY(!page->searching());
        QCOMPARE(page->rows()->rowCount(), 0);
        // The spaces are trimmed and the province's name matches too, so one word brings up its
        // three cities.
        page->setQuery(QStringLiteral(" 浙江 "));
        // The bound city is marked; a closed catalogue city is still offered.
        QCOMPARE(rowTitles(*page), (QStringList{"杭州(off)", "宁波", "温州"}));
        QVERIFY(page->rows()->rows()[0].current);
        // Names are matched as written; the Latin spelling finds nothing and brings up the note.
        page->setQuery(QStringLiteral("HANGZHOU"));
        QCOMPARE(page->rows()->rowCount(), 0);
        QCOMPARE(page->listNote(), QStringLiteral("没有匹配的城市，请调整搜索。"));
        page->setQuery(QString());

        // Declined consent: nothing asked, no error.
        rig.prompts->press(QStringLiteral("取消"));
        // Declining gives true like any finished call; only a real failure sets the error text.
        QVERIFY(runTask(page->suggest()));
        QCOMPARE(rig.calls("recommend_city"), 0);
        QVERIFY(page->errorText().isEmpty());
        QVERIFY(!page->suggestionsShown());

        rig.prompts->press(QStringLiteral("同意并定位"));
        QVERIFY(runTask(page->suggest()));
        QCOMPARE(rig.prompts->dialogs.back().title, QStringLiteral("使用一次当前位置？"));
        // Rounded to three decimals before it is sent: 30.2741 becomes 30.274 and 120.1551 becomes
        // 120.155.
        QVERIFY(rig.last("recommend_city").body["location"] == (Json{{"latitude", 30.274}, {"longitude", 120.155}}));
        QVERIFY(page->suggestionsShown());
        QCOMPARE(rowTitles(*page).first(), QStringLiteral("杭州(off)"));
        // A closed city is switched off among the suggestions, though the search above still
        // offers it. This check also makes sure that the loop below finds its row.
        QVERIFY(rowTitles(*page).contains(QStringLiteral("温州(off)")));
        for (const auto &row : page->rows()->rows())
            if (row.title == QLatin1String("温州"))
                QCOMPARE(row.subtitle, QStringLiteral("浙江省 · 暂停服务"));

        // This desktop without a position: the location failure shows, suggestions stay.
        rig.container.overrideWithValue(geoPlatformProvider, unavailableGeoPlatform());
        // The answer is given again, as the consent is for a single use of the position.
        rig.prompts->press(QStringLiteral("同意并定位"));
        QVERIFY(!runTask(page->suggest()));
        QCOMPARE(page->errorText(), QStringLiteral("请先在系统设置中开启定位，也可以手动选择城市"));
        QVERIFY(page->suggestionsShown());
    }

    void layoutRules()
    {
        using community::cityListLayout;
        // The base case; the lines below vary it one argument at a time. Lowering the second from
        // 600 to 389 or raising the third from 16 to 23 drops the heading, and setting the first
        // to true drops the actions.
        QVERIFY(cityListLayout(false, 600, 16).heading);
        QVERIFY(!cityListLayout(false, 389, 16).heading);
        QVERIFY(cityListLayout(false, 389, 16).actions);
        QVERIFY(!cityListLayout(false, 600, 23).heading);
        QVERIFY(!cityListLayout(true, 600, 16).actions);
    }

    void provinceSheet()
    {
        // The texts compared below are Chinese, so the language is fixed and not taken from the
        // desktop.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        ProviderContainer container;
        // The last two entries are incomplete on purpose: the fourth has no province code and the
        // fifth no province title.
        const std::vector<Json> cities{
            {{"id", 1}, {"title", "杭州"}, {"province_code", "33"}, {"province_title", "浙江省"}},
            {{"id", 2}, {"title", "温州"}, {"province_code", "33"}, {"province_title", "浙江省"}, {"open", false}},
            {{"id", 3}, {"title", "南京"}, {"province_code", "32"}, {"province_title", "江苏省"}},
            {{"id", 4}, {"title", "霁川"}, {"province_title", "示范区"}},
            {{"id", 5}, {"title", "无名"}, {"province_code", "99"}},
        };
        {
            ProvinceCityPickerState picker(container, cities, 3);
            // Declared after the picker, so the testers are gone before the models they watch.
            QAbstractItemModelTester a(picker.provinces()), b(picker.cities());
            QCOMPARE(picker.province(), QStringLiteral("32")); // the bound city's province
            QCOMPARE(picker.cities()->rows()[0].current, true);
            QVERIFY(!picker.cities()->rows()[0].enabled);
            // The bound city cannot be chosen again, so the tick has no effect and the summary
            // keeps its hint.
            picker.tick(3);
            QVERIFY(!picker.canConfirm());
            QCOMPARE(picker.summary(), QStringLiteral("先选省份，再选城市"));
            // Provinces stand in the order in which the cities first name them, and the two cities
            // with code 33 share one row. That puts the entry without a code third, under its own
            // title, and the one without a title fourth, under a general name.
            QCOMPARE(picker.provinces()->rows()[2].title, QStringLiteral("示范区"));
            QCOMPARE(picker.provinces()->rows()[3].title, QStringLiteral("其他城市"));
        }
        {
            ProvinceCityPickerState picker(container, cities, 0);
            QCOMPARE(picker.province(), QStringLiteral("33")); // the first province
            picker.tick(2); // closed
            QVERIFY(!picker.canConfirm());
            picker.tick(1);
            QVERIFY(picker.canConfirm());
            QCOMPARE(picker.selectedNumber(), 1.0);
            QCOMPARE(picker.summary(), QStringLiteral("浙江省 · 杭州"));
            // Changing the province drops the ticked city, so a city that is no longer listed
            // cannot be confirmed.
            picker.chooseProvince(QStringLiteral("32"));
            QVERIFY(!picker.canConfirm());
            QCOMPARE(picker.cities()->rowCount(), 1);
        }
        {
            // With no cities there is no first province to fall back on, and the picker stays
            // empty.
            ProvinceCityPickerState picker(container, {}, 0);
            QCOMPARE(picker.province(), QString());
            QCOMPARE(picker.cities()->rowCount(), 0);
        }
    }
};

QTEST_MAIN(TstCommunityCity)
#include "tst_community_city.moc"
