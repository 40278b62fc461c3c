// Operating cities and their picker, the certification record's banner, progress and editor
// conditions, the apply page's view and body, the invitation's labels: tables.
#include "pages/applications/certification_rules.h"

#include <QTest>

using namespace velmora;
using namespace velmora::applications;

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

// Ten entries: the first six are kept and the last four are there to be dropped. Tests address the
// kept ones by position, such as cities[1] for Hangzhou and cities[3] for 雄安新区, so a new entry
// among the first six shifts those indexes, and one with a new province code changes the province
// count.
const char *const kCities = R"([
  {"id": 3101, "title": "上海市", "province_title": "上海市", "province_code": "31"},
  {"id": "3301", "title": "Hangzhou", "province_title": "浙江省", "province_code": "33"},
  {"id": 3302, "title": "宁波市", "province_title": "浙江省", "province_code": "33"},
  {"id": 9901, "title": "雄安新区"},
  {"id": 5001, "title": "东区", "province_title": "河东省", "province_code": "50"},
  {"id": 5101, "title": "西区", "province_title": "河东省", "province_code": "51"},
  {"id": "x", "title": "bad"}, {"id": 0, "title": "zero"}, {"id": 7, "title": ""}, 3
])";

// Loads a record through the same apply() that later answers go through. The false makes the draft
// take the record's city; saveBodyAndApplying() shows true keeping the local one instead.
CertificationDraft draftOf(const char *record)
{
    CertificationDraft draft;
    draft.apply(parsed(record), false);
    return draft;
}

} // namespace

// Qt Test runs the private slots by name, and a slot ending in _data fills the table for the slot
// it is named after. The class has no fields, so a slot builds its own cities, records and drafts
// and none depends on the order of the run.
class TstCertificationRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void operatingCities()
    {
        const std::vector<OperatingCity> cities = parseOperatingCities(parsed(kCities));
        QCOMPARE(cities.size(), std::size_t(6)); // non-numbers, 0, empty titles and non-objects dropped
        QCOMPARE(cities[1].id, 3301);             // digits text read as the number
        QCOMPARE(cities[0].label(), QStringLiteral("上海市")); // a municipality by its title alone
        QCOMPARE(cities[1].label(), QStringLiteral("浙江省 / Hangzhou"));
        QCOMPARE(cities[3].label(), QStringLiteral("雄安新区"));
        // Same province title, other codes: two provinces, in the order of their first city.
        const std::vector<CityProvince> provinces = cityProvinces(cities);
        // The codes 31, 33, 50 and 51 make four. City 9901 has no code and adds no fifth.
        QCOMPARE(provinces.size(), std::size_t(4));
        QCOMPARE(provinces[3], (CityProvince{QStringLiteral("51"), QStringLiteral("河东省")}));
        // Matched by code, so Hangzhou and 宁波市 are both found under 33.
        QCOMPARE(citiesOfProvince(cities, QStringLiteral("33")).size(), std::size_t(2));
        // The city without a province is reachable only through the search.
        QCOMPARE(searchCities(cities, QStringLiteral(" 雄安 ")).size(), std::size_t(1));
        // Matching ignores case: the query is in capitals, the title is not.
        QCOMPARE(searchCities(cities, QStringLiteral("HANGZ")).front().id, 3301);
        // Neither city title contains 浙江, so both hits come from the province title.
        QCOMPARE(searchCities(cities, QStringLiteral("浙江")).size(), std::size_t(2));
        QVERIFY(searchCities(cities, QStringLiteral("33")).empty()); // codes are not searched
        // An object where the list should be gives no cities rather than an error.
        QVERIFY(parseOperatingCities(parsed("{\"id\":1}")).empty());
    }

    void initialProvince_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QString>("province");
        // The expected value is a province code, not a title: city 3302 carries code 33.
        QTest::newRow("the selected city's") << QString::fromUtf8(kCities) << qint64(3302) << "33";
        QTest::newRow("selected not listed: the first") << QString::fromUtf8(kCities) << qint64(42) << "31";
        // City 9901 is in the list but has no code, so the choice falls back to the first
        // province, as it does for an id that is not listed.
        QTest::newRow("selected without a province") << QString::fromUtf8(kCities) << qint64(9901) << "31";
        // Neither city has a code, so there is no first province to fall back to and the result is
        // the empty key.
        QTest::newRow("no provinces at all") << R"([{"id":1,"title":"甲"},{"id":2,"title":"乙"}])" << qint64(0) << "";
    }
    void initialProvince()
    {
        QFETCH(QString, list);
        QFETCH(qint64, selected);
        QFETCH(QString, province);
        const auto cities = parseOperatingCities(Json::parse(list.toStdString()));
        // The slot has the same name as the free function and hides it inside the class, so the
        // call has to name the namespace.
        QCOMPARE(applications::initialProvince(cities, selected), province);
        if (province.isEmpty()) // every city under the empty key
            QCOMPARE(citiesOfProvince(cities, province).size(), cities.size());
    }

    void banner_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("no state: unverified") << "{}" << int(Tone::Warn) << "尚未认证" << "";
        // The record also says certified, yet the pending state decides the banner.
        QTest::newRow("pending") << R"({"certification_state":"pending","certified":true})" << int(Tone::Info)
                                 << "认证审核中" << "";
        // The blanks around the reason are trimmed before it is put after its prefix.
        QTest::newRow("rejected with a reason") << R"({"certification_state":"rejected","certification_reason":" 模糊 "})"
                                                << int(Tone::Danger) << "认证未通过" << "原因：模糊";
        // A reason of blanks counts as no reason and gives way to the general advice.
        QTest::newRow("rejected, blank reason") << R"({"certification_state":"rejected","certification_reason":"  "})"
                                                << int(Tone::Danger) << "认证未通过" << "请按要求修改资料后重新提交。";
        // Differs from the next row by the recertification draft, which outranks the approved
        // state and turns the tone from Success to Warn.
        QTest::newRow("approved with a draft")
            << R"({"certification_state":"approved","certified":true,"recertification":true,"review_state":"draft"})"
            << int(Tone::Warn) << "重新认证资料待提交" << "";
        QTest::newRow("approved") << R"({"certification_state":"approved","certified":true,"certified_at":0})"
                                  << int(Tone::Success) << "已完成认证" << "";
    }
    void banner()
    {
        QFETCH(QString, record);
        QFETCH(int, tone);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const CertificationBanner b = certificationBanner(Json::parse(record.toStdString()), true);
        QCOMPARE(int(b.tone), tone);
        QCOMPARE(b.title, title);
        // An empty expected message skips the comparison, so rows with "" say nothing about the
        // banner's text.
        if (!message.isEmpty())
            QCOMPARE(b.message, message);
        // The icon goes with the Success tone alone; a certified record that is pending or has a
        // draft does not show it.
        QCOMPARE(b.verifiedIcon, tone == int(Tone::Success));
    }

    void progress()
    {
        // Turns the steps into one character each, x for done, so a single comparison checks both
        // their number and their state.
        auto done = [](const char *record) {
            QString out;
            for (const CertificationStep &s : certificationSteps(parsed(record), false))
                out += s.done ? QLatin1Char('x') : QLatin1Char('.');
            return out;
        };
        QCOMPARE(done("{}"), QStringLiteral("...."));
        QCOMPARE(done(R"({"avatar_annex_id":3,"has_license":true})"), QStringLiteral("xx.."));
        // The third step is done while the first two are not: a pending record does not fill in
        // the steps before it.
        QCOMPARE(done(R"({"certification_state":"pending"})"), QStringLiteral("..x."));
        // Approval marks the four steps done even though this record names no avatar and no
        // licence.
        QCOMPARE(done(R"({"certification_state":"approved","certified":true})"), QStringLiteral("xxxx"));
        // A recertification draft reopens the last two steps and leaves the first two done, so the
        // row goes from xxxx to xx..
        QCOMPARE(done(R"({"certification_state":"approved","certified":true,"recertification":true,"review_state":"draft"})"),
                 QStringLiteral("xx.."));
        // The result is an index counted from zero: with the avatar in place but no licence, the
        // second step is current.
        QCOMPARE(currentCertificationStep(certificationSteps(parsed(R"({"avatar_annex_id":3})"), true)), 1);
    }

    // Who may do what: an admin's first certification, a held application locked until a
    // recertification is asked, the licence only for the owner.
    void editorConditions()
    {
        // The city comes as draft_city_id with no city_id, and that is enough for the draft to be
        // complete.
        const char *fresh = R"({"id":501,"version":4,"name":"林晓手作","role":"owner","can_edit":true,
                               "avatar_annex_id":9,"has_license":true,"draft_city_id":3301,"draft_revision":2})";
        CertificationDraft owner = draftOf(fresh);
        // A complete first certification can be submitted with nothing changed locally. Compare
        // heldOwner below, where a recertification without changes cannot.
        QVERIFY(owner.canEdit() && owner.complete() && !owner.changed() && owner.canSubmit());
        QVERIFY(owner.showsLicenseUpload() && owner.showsViewLicense() && owner.showsSubmit());
        QVERIFY(!owner.showsRequestRecertification());
        // Trimmed, this is one character and too short. With its blanks it would count as three.
        owner.name = QStringLiteral(" 林 ");
        QVERIFY(!owner.nameValid() && !owner.canSubmit());
        QCOMPARE(owner.missingText(true), QStringLiteral("提交前还需：名称。"));
        // Set before the valid name is put back, so that being busy is the one thing left to stop
        // the submit.
        owner.busy = true;
        owner.name = QStringLiteral("林晓手作");
        QVERIFY(!owner.canSubmit());

        // An admin can submit because has_license already completes the draft, although both
        // licence controls stay hidden from that role.
        CertificationDraft admin = draftOf(R"({"role":"admin","can_edit":true,"name":"图书角","avatar_annex_id":1,
                                              "has_license":true,"city_id":3101})");
        QVERIFY(admin.canSubmit() && !admin.showsLicenseUpload() && !admin.showsViewLicense());

        const char *held = R"({"role":"admin","can_edit":true,"certified":true,"certification_state":"approved",
                              "name":"物业","avatar_annex_id":1,"has_license":true,"city_id":3301,"draft_revision":2})";
        CertificationDraft heldAdmin = draftOf(held);
        QVERIFY(!heldAdmin.canEdit() && !heldAdmin.showsSubmit() && !heldAdmin.showsRequestRecertification());
        // Sets the local flag directly, since this admin is not offered the request. Editing opens
        // up, but submitting still does not.
        heldAdmin.recertifying = true;
        heldAdmin.name = QStringLiteral("新物业");
        QVERIFY(heldAdmin.canEdit() && heldAdmin.changed() && !heldAdmin.canSubmit()); // an admin never recertifies

        CertificationDraft heldOwner = draftOf(R"({"role":"owner","can_edit":true,"certified":true,
            "certification_state":"approved","name":"物业","avatar_annex_id":1,"has_license":true,"city_id":3301})");
        // A locked application reports nothing missing, because there is nothing the user could
        // fill in yet.
        QVERIFY(heldOwner.showsRequestRecertification() && !heldOwner.canEdit() && heldOwner.missingText(true).isEmpty());
        heldOwner.recertifying = true;
        QVERIFY(heldOwner.canEdit() && !heldOwner.canSubmit()); // nothing changed, no draft on the service
        // When the record carries can_recertify, it decides over the role: an owner is refused
        // here and an admin allowed on the next line. Without it the role decides, as for
        // heldOwner and heldAdmin above.
        QVERIFY(!draftOf(R"({"role":"owner","certified":true,"can_recertify":false})").showsRequestRecertification());
        QVERIFY(draftOf(R"({"role":"admin","certified":true,"can_recertify":true})").showsRequestRecertification());

        // A draft on the service can be submitted without local changes; a held rejection
        // comes back recertifying; a pending record ends it.
        CertificationDraft draft = draftOf(R"({"role":"owner","can_edit":true,"certified":true,"recertification":true,
            "review_state":"draft","name":"物业","avatar_annex_id":1,"has_license":true,"city_id":3301})");
        // The flag is set by apply() from the record here; no caller touched it.
        QVERIFY(draft.recertifying && draft.canSubmit());
        QVERIFY(draftOf(R"({"certified":true,"certification_state":"rejected"})").recertifying);
        // Applied to the same draft, which is recertifying at this point, so the flag has to be
        // cleared and not just left unset.
        draft.apply(parsed(R"({"certification_state":"pending","certified":true})"), false);
        QVERIFY(!draft.recertifying && !draft.canEdit());
    }

    void saveBodyAndApplying()
    {
        CertificationDraft draft = draftOf(R"({"id":501,"version":4,"name":"林晓手作","description":"d","role":"owner",
            "can_edit":true,"city_id":3101,"cities":[{"id":3101,"title":"上海市"}]})");
        draft.name = QStringLiteral(" 林晓手作坊 ");
        draft.avatarAnnex = 0;
        draft.newLicense = 77;
        draft.selectedCity = 3301;
        // Compared as text, which pins the key order and the types as well: the id goes out as a
        // string, the version as a number. The name is trimmed, and the cleared avatar is sent as
        // an explicit 0, unlike in createBody(), which leaves a 0 out.
        QCOMPARE(QString::fromStdString(draft.saveBody().dump()),
                 QStringLiteral(R"({"id":"501","version":4,"name":"林晓手作坊","description":"d","menu":[],)"
                                R"("avatar_annex_id":0,"city_id":3301,"license_annex_id":77})"));
        // A city the list lacks goes first, titled by the record.
        draft.record["draft_city_title"] = "杭州市";
        // The record lists 3101 alone while 3301 is selected, so the selected city has to be added
        // for the picker to show it.
        QCOMPARE(editorCities(draft).front(), (OperatingCity{3301, QStringLiteral("杭州市"), {}, {}}));
        // An answer without cities keeps the last ones; keeping the local city makes it the saved one.
        draft.apply(parsed(R"({"id":501,"version":5,"name":"林晓手作坊","city_id":3101})"), true);
        QCOMPARE(draft.selectedCity, 3301);
        QCOMPARE(draft.savedCity, 3301);
        // An applied answer clears the new licence even when the local city is kept.
        QVERIFY(!draft.newLicense);
        QCOMPARE(parseOperatingCities(draft.record["cities"]).size(), std::size_t(1));
        // A draft city of 0 counts as none, so city_id 3101 is taken, and with false the local
        // 3301 is given up.
        draft.apply(parsed(R"({"draft_city_id":0,"city_id":3101})"), false);
        QCOMPARE(draft.selectedCity, 3101);
        // Held and recertifying sends recertify 1.
        CertificationDraft held = draftOf(R"({"certified":true,"certification_state":"rejected","id":"9"})");
        QVERIFY(held.saveBody()["recertify"] == Json(1));
    }

    void applyAndCreate()
    {
        // The first argument outranks the answer: with false nothing is shown, even though the
        // record would allow the form.
        QCOMPARE(applyView(false, parsed(R"({"verified":true,"can_create":true})")), ApplyView::Nothing);
        // Verification is checked before the right to create, so can_create does not help here.
        QCOMPARE(applyView(true, parsed(R"({"verified":false,"can_create":true})")), ApplyView::NotVerified);
        QCOMPARE(applyView(true, parsed(R"({"verified":true})")), ApplyView::CannotCreate);
        // The permission has to be the JSON value true; the number 1 is refused just like a
        // missing key.
        QCOMPARE(applyView(true, parsed(R"({"verified":true,"can_create":1})")), ApplyView::CannotCreate);
        QCOMPARE(applyView(true, parsed(R"({"verified":true,"can_create":true})")), ApplyView::Form);
        // Both texts are trimmed, and an avatar id of 0 is left out of the body.
        QCOMPARE(QString::fromStdString(createBody(QStringLiteral(" 花店 "), QStringLiteral(" 描述 "), 0).dump()),
                 QStringLiteral(R"({"name":"花店","description":"描述","menu":[]})"));
        QVERIFY(createBody(QStringLiteral("花店"), {}, 12)["avatar_annex_id"] == Json(12));
        QCOMPARE(createdApplicationId(parsed(R"({"id":601})")), std::optional<std::int64_t>(601));
        QCOMPARE(createdApplicationId(parsed(R"({"id":"602"})")), std::optional<std::int64_t>(602));
        // An id must be a whole positive number, or text made up entirely of one. The text is
        // passed as the message so that a failure names its case.
        for (const char *bad : {R"({"id":0})", R"({"id":"0"})", "{}", R"({"id":"6x"})", R"({"id":-3})", R"({"id":1.5})"})
            QVERIFY2(!createdApplicationId(parsed(bad)), bad);
    }

    void invitationLabels()
    {
        // The second argument picks the language: true gives Chinese, false English.
        QCOMPARE(invitationRoleText(QStringLiteral("admin"), false), QStringLiteral("Operator"));
        QCOMPARE(invitationRoleText(QStringLiteral("editor"), false), QStringLiteral("Content editor"));
        // An unknown role gets a general word instead of its raw key, and so does the unknown
        // state below.
        QCOMPARE(invitationRoleText(QStringLiteral("x"), true), QStringLiteral("经营成员"));
        QCOMPARE(invitationStateText(QStringLiteral("accepted"), true), QStringLiteral("已加入"));
        QCOMPARE(invitationStateText(QStringLiteral("gone"), false), QStringLiteral("Unavailable"));
        QCOMPARE(invitationSentence(parsed(R"({"name":"邻里维修","role":"editor"})"), true),
                 QStringLiteral("「邻里维修」邀请你成为内容编辑。"));
        QCOMPARE(invitationSentence(parsed(R"({"role":"owner"})"), false), QStringLiteral(" invited you as Owner."));
    }
};

QTEST_MAIN(TstCertificationRules)
#include "tst_certification_rules.moc"
