// The people picker and the region picker: search, selection order and Done; the region
// columns on a small catalogue; their list models under the model tester.
#include "l10n/app_locale.h"
#include "support/scripted_ui.h"
#include "support/test_paths.h"
#include "ui/people_picker.h"
#include "ui/region_picker.h"
#include "ui/view_context.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Drives the state objects behind the two pickers directly, with no page on screen. The people
// tests build a request, tick and search through the state, then read the filtered rows, the label
// of Done and the result. The region tests load a small catalogue, choose codes column by column
// and read the three column models back. The helpers turn a model into plain lists so that one
// comparison covers content and order. The expected labels are Chinese, so the language is set
// again before each test. The declaration here lets optional strings be columns of a test data
// table.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace velmora;
using velmora::test::ScriptedPrompts;

namespace {

// Sets only title and candidates. A test that needs a minimum, a name field or an empty text sets
// it on the returned request before building the state.
PeoplePickRequest request(std::vector<PeopleCandidate> candidates)
{
    PeoplePickRequest r;
    r.title = QStringLiteral("发起群聊");
    r.candidates = std::move(candidates);
    return r;
}

// The ids 1 to 4 follow the row order, so without a query row 0 is id 1. "Alice" and "ali" are
// both here so that a search for "ALI" has to find two rows of different case.
std::vector<PeopleCandidate> people()
{
    return {{QString(), 1, QStringLiteral("Alice")},
            {QString(), 2, QStringLiteral("Bob")},
            {QString(), 3, QStringLiteral("ali")},
            {QStringLiteral("https://x/a.png"), 4, QStringLiteral("张三")}};
}

// Reads the rows through the model interface, as a view would, so the comparison sees the filtered
// list and not the candidates that went in.
QStringList visibleNames(const QAbstractItemModel *m)
{
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->index(i, 0).data(PeopleCandidatesModel::NameRole).toString();
    return out;
}

QStringList codes(const QAbstractItemModel *m)
{
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->index(i, 0).data(RegionColumnModel::CodeRole).toString();
    return out;
}

// Returns the code of the first row that reports itself selected, or an empty string when no row
// does.
QString selectedCode(const QAbstractItemModel *m)
{
    for (int i = 0; i < m->rowCount(); ++i) {
        if (m->index(i, 0).data(RegionColumnModel::SelectedRole).toBool())
            return m->index(i, 0).data(RegionColumnModel::CodeRole).toString();
    }
    return {};
}

// Loads the fixture anew on each call. A test that selects from the catalogue and also builds a
// state from it keeps the one pointer and uses it for both.
std::shared_ptr<const RegionCatalog> catalog()
{
    return std::make_shared<const RegionCatalog>(
        RegionCatalog::load(velmora::test::fixturePath(u"regions/small.json")));
}

} // namespace

class TestUiPickers : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. It is needed because one test below
    // switches to English and does not switch back.
    void init() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }

    void searchIgnoresCaseAndOuterSpaces_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("ALI") << QStringLiteral("ALI") << QStringList{QStringLiteral("Alice"), QStringLiteral("ali")};
        // Trimming leaves an empty query, which matches all four people instead of none.
        QTest::newRow("spaces show everyone")
            << QStringLiteral("   ")
            << QStringList{QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("ali"), QStringLiteral("张三")};
        QTest::newRow("padded") << QStringLiteral(" bo ") << QStringList{QStringLiteral("Bob")};
        QTest::newRow("Chinese") << QStringLiteral("张") << QStringList{QStringLiteral("张三")};
        QTest::newRow("no match is an empty list") << QStringLiteral("zz") << QStringList{};
    }
    void searchIgnoresCaseAndOuterSpaces()
    {
        PickPeopleState state(request(people()), nullptr);
        // Attached before the query is set, so the row changes made by the filter are checked as
        // they happen. In this mode a broken model rule counts as a test failure.
        QAbstractItemModelTester tester(state.visible(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QFETCH(QString, query);
        state.setQuery(query);
        QFETCH(QStringList, names);
        QCOMPARE(visibleNames(state.visible()), names);
        // The empty state is only for an empty candidate list.
        QVERIFY(!state.showsEmptyState());
    }

    // Follows one selection through a search. The ticks give 3, 1, 2; unticking 2 leaves 3, 1;
    // unticking 3 and ticking it again gives 1, 3. The search in between must neither drop nor
    // reorder anything.
    void selectionSurvivesSearchAndKeepsItsOrder()
    {
        auto prompts = std::make_shared<ScriptedPrompts>();
        PickPeopleState state(request(people()), prompts);
        QAbstractItemModelTester tester(state.visible(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy finished(&state, &PickPeopleState::finished);
        QCOMPARE(state.doneLabel(), QStringLiteral("完成"));
        QVERIFY(!state.doneEnabled());
        state.setSelected(3, true);
        state.setSelected(1, true);
        state.setSelected(2, true);
        state.setQuery(QStringLiteral("bob"));
        state.setSelected(2, false); // unticking and ticking again moves it to the end
        // Person 3 does not match "bob" and has no visible row now. The change still counts,
        // because the selection goes by id and not by row.
        state.setSelected(3, false);
        state.setSelected(3, true);
        // Clearing the query brings all rows back, so rows 0 and 1 below are Alice and Bob again.
        state.setQuery(QString());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(state.selected(), (std::vector<qint64>{1, 3}));
        QCOMPARE(state.visible()->index(0, 0).data(PeopleCandidatesModel::CheckedRole).toBool(), true);
        QCOMPARE(state.visible()->index(1, 0).data(PeopleCandidatesModel::CheckedRole).toBool(), false);
        QCOMPARE(state.doneLabel(), QStringLiteral("完成（2）"));
        // The same state must give its label in the new language without being built again, with
        // the count still 2.
        AppLocale::instance().setUserChoice(QStringLiteral("en"));
        QCOMPARE(state.doneLabel(), QStringLiteral("Done (2)"));
        state.done(QStringLiteral("  ignored without a name field "));
        QCOMPARE(finished.count(), 1);
        // The request had no name hint, so the text passed to done() is dropped and the name in
        // the result stays empty.
        QCOMPARE(*state.result(), (PeoplePickResult{{1, 3}, QString()}));
        QVERIFY(prompts->toasts.isEmpty());
    }

    void tooFewStaysWithAToast_data()
    {
        QTest::addColumn<std::optional<QString>>("minimumText");
        QTest::addColumn<QString>("toast");
        QTest::newRow("own text") << std::optional<QString>(QStringLiteral("至少选择两人")) << QStringLiteral("至少选择两人");
        // Without a text of its own the request falls back to a general failure message.
        QTest::newRow("default") << std::optional<QString>() << QStringLiteral("发送失败");
    }
    // One pick against a minimum of two. The pick already enables Done; the minimum is enforced
    // when done() is called, which then shows the toast.
    void tooFewStaysWithAToast()
    {
        auto prompts = std::make_shared<ScriptedPrompts>();
        PeoplePickRequest r = request(people());
        r.minimum = 2;
        QFETCH(std::optional<QString>, minimumText);
        r.minimumText = minimumText;
        PickPeopleState state(r, prompts);
        QSignalSpy finished(&state, &PickPeopleState::finished);
        state.setSelected(4, true);
        QVERIFY(state.doneEnabled());
        QCOMPARE(state.doneLabel(), QStringLiteral("完成（1）"));
        state.done(QString());
        // No signal and no result: the refused call leaves the picker open.
        QCOMPARE(finished.count(), 0);
        QVERIFY(!state.result());
        QFETCH(QString, toast);
        QCOMPARE(prompts->toasts, QStringList{toast});
    }

    void nameFieldIsTrimmedAndEmptyListShowsEmptyState()
    {
        PeoplePickRequest r = request(people());
        // The presence of a hint is what gives the picker its name field; without one the typed
        // name is ignored.
        r.nameHint = QStringLiteral("群聊名称");
        PickPeopleState named(r, nullptr);
        QVERIFY(named.hasNameField());
        named.setSelected(2, true);
        named.done(QStringLiteral("  周末徒步  "));
        QCOMPARE(named.result()->name, QStringLiteral("周末徒步"));

        // With no candidates the title is a general text, unless the request brings its own empty
        // text.
        PickPeopleState empty(request({}), nullptr);
        QVERIFY(empty.showsEmptyState());
        QCOMPARE(empty.emptyTitle(), QStringLiteral("没有匹配的结果"));
        PeoplePickRequest own = request({});
        own.emptyText = QStringLiteral("还没有好友");
        QCOMPARE(PickPeopleState(own, nullptr).emptyTitle(), QStringLiteral("还没有好友"));
    }

    void pickPeopleIdsAsksForOneAtLeastAndAnswersTheIds_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("chosen") << true;
        QTest::newRow("left") << false;
    }
    // Checks both the request that pickPeopleIds() builds and what it makes of the answer. The ids
    // 3, 1 are out of numeric order on purpose, to show that the picking order comes through.
    void pickPeopleIdsAsksForOneAtLeastAndAnswersTheIds()
    {
        QFETCH(bool, picked);
        auto prompts = std::make_shared<ScriptedPrompts>();
        QObject owner;
        prompts->pickPeople(picked ? std::optional(PeoplePickResult{{3, 1}, QString()}) : std::nullopt);
        const auto ids = test::start(pickPeopleIds(ViewContext(&owner, prompts, nullptr), people(),
                                                   QStringLiteral("移出成员"),
                                                   {true, QStringLiteral("好友都已在群里"), QStringLiteral("提示")}));
        // Keeps the event loop running until the task has ended; the value may be read only after
        // that.
        QTRY_VERIFY(ids->done);
        // Leaving the picker answers none, which a caller can tell apart from an empty list of
        // ids.
        QCOMPARE(*ids->value, picked ? std::optional(std::vector<qint64>{3, 1}) : std::nullopt);
        QCOMPARE(prompts->peoplePicks.size(), std::size_t(1));
        const PeoplePickRequest &r = prompts->peoplePicks.front();
        QCOMPARE(r.title, QStringLiteral("移出成员"));
        QCOMPARE(r.minimum, 1);
        QVERIFY(r.danger);
        QVERIFY(!r.nameHint && !r.minimumText);
        QCOMPARE(r.emptyText, std::optional(QStringLiteral("好友都已在群里")));
        QCOMPARE(r.note, std::optional(QStringLiteral("提示")));
        QCOMPARE(r.candidates, people());
    }

    void regionOpensOnACompleteAddress()
    {
        auto c = catalog();
        // The codes go from province to city to district. The result is optional, so it is checked
        // before the state is built on it.
        const auto initial = c->select(QStringLiteral("440000"), QStringLiteral("440300"), QStringLiteral("440303"));
        QVERIFY(initial);
        RegionPickerState state(c, initial);
        QVERIFY(state.canConfirm());
        QCOMPARE(selectedCode(state.provinces()), QStringLiteral("440000"));
        QCOMPARE(selectedCode(state.cities()), QStringLiteral("440300"));
        QCOMPARE(selectedCode(state.districts()), QStringLiteral("440303"));
        // The cities come in catalogue order, not sorted by code: 440300 stands before 440100.
        QCOMPARE(codes(state.cities()),
                 (QStringList{QStringLiteral("440300"), QStringLiteral("440100"), QStringLiteral("441900")}));
    }

    // Walks one state through several choices. A choice in one column empties what was chosen to
    // its right, and confirming needs a path that goes as deep as the catalogue does.
    void regionFlowClearsToTheRight()
    {
        auto c = catalog();
        RegionPickerState state(c, std::nullopt);
        QAbstractItemModelTester provinces(state.provinces(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester cities(state.cities(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester districts(state.districts(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(state.provinces()->rowCount(), 3);
        QCOMPARE(state.cities()->rowCount(), 0);
        QVERIFY(!state.canConfirm());

        state.choose(RegionPickerState::ProvinceColumn, QStringLiteral("110000"));
        state.choose(RegionPickerState::CityColumn, QStringLiteral("110100"));
        QVERIFY(!state.canConfirm()); // the city has districts
        // Read after the city is chosen, so the comparison further down covers the district tap
        // alone.
        const QString cityList = state.districtListIdentity();
        state.choose(RegionPickerState::DistrictColumn, QStringLiteral("110101"));
        QVERIFY(state.canConfirm());
        // Three codes are chosen but the label has two parts; the city level adds none here.
        QCOMPARE(state.selection()->label(), QStringLiteral("北京市 / 东城区"));
        QCOMPARE(state.districtListIdentity(), cityList); // a district tap keeps the list's place

        // Another province clears city and district and disables OK.
        state.choose(RegionPickerState::ProvinceColumn, QStringLiteral("440000"));
        QVERIFY(state.city().isEmpty() && state.district().isEmpty());
        QVERIFY(!state.canConfirm());
        QCOMPARE(state.districts()->rowCount(), 0);
        QCOMPARE(selectedCode(state.provinces()), QStringLiteral("440000"));

        // A city without districts is complete at once.
        state.choose(RegionPickerState::CityColumn, QStringLiteral("441900"));
        QVERIFY(state.canConfirm());
        QCOMPARE(state.selection()->cityCode(), QStringLiteral("441900"));
        QVERIFY(state.selection()->districtCode().isEmpty());
        // Titles that are missing show as empty rows, not as failures.
        state.choose(RegionPickerState::ProvinceColumn, QStringLiteral("450000"));
        // Row 2 is the last of the three provinces.
        QCOMPARE(state.provinces()->index(2, 0).data(RegionColumnModel::TitleRole).toString(), QString());
    }

    void regionSheetHeight()
    {
        // 450 is three quarters of 600. The same share of 1000 would be 750, but 540 is expected,
        // so tall windows meet a limit.
        QCOMPARE(regionPickerHeight(600), 450.0);
        QCOMPARE(regionPickerHeight(1000), 540.0);
    }
};

QTEST_MAIN(TestUiPickers)
#include "tst_ui_pickers.moc"
