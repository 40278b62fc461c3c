/*
 * Turns the JSON application records the service sends into what the certification page displays,
 * what its editor allows and what a save sends back. The certification state predicates come
 * first, and the banner, the steps and the CertificationDraft methods build on them, so a change
 * to one predicate moves several parts of the page together. CertificationDraft pairs the last
 * record with the local edits: apply() loads a record, the permission and completeness checks
 * compare the two, and saveBody() writes the request. City functions filter the record's list for
 * the picker. The rest covers creating an application and wording invitations.
 */
#include "pages/applications/certification_rules.h"

#include "core/format/format.h"
#include "pages/applications/applications_rules.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace velmora::applications {

namespace certification_detail {

QString zhOrEn(bool chinese, const char *zh, const char *en)
{
    return chinese ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}

// Strict on type: only a JSON true counts, so 1 or "true" reads as not set.
bool flagSet(const Json &record, const char *key)
{
    const Json &value = jsonField(record, key);
    return value.is_boolean() && value.get<bool>();
}

// A null state reads as "unverified", which makes certificationBanner() fall through to its "Not
// certified" case.
QString stateOf(const Json &record)
{
    const Json &state = jsonField(record, "certification_state");
    return state.is_null() ? QStringLiteral("unverified") : jsonText(state);
}

} // namespace certification_detail

using namespace certification_detail;

OperatingCity OperatingCity::fromJson(const Json &map)
{
    return OperatingCity{jsonInt(jsonField(map, "id")), jsonText(jsonField(map, "title")),
                         jsonText(jsonField(map, "province_title")), jsonText(jsonField(map, "province_code"))};
}

QString OperatingCity::label() const
{
    if (!provinceTitle.isEmpty() && provinceTitle != title)
        return provinceTitle + QStringLiteral(" / ") + title;
    return title;
}

// The code is preferred, with the title as fallback, so cities without a code still group by
// province title. The key is empty when both are, and such a city gets no province entry.
QString OperatingCity::provinceKey() const
{
    return provinceCode.isEmpty() ? provinceTitle : provinceCode;
}

std::vector<OperatingCity> parseOperatingCities(const Json &value)
{
    std::vector<OperatingCity> out;
    for (const Json &map : jsonMaps(value)) {
        OperatingCity city = OperatingCity::fromJson(map);
        // Entries without a positive id or a title are dropped, because 0 means "no city chosen"
        // in the draft.
        if (city.id > 0 && !city.title.isEmpty())
            out.push_back(std::move(city));
    }
    return out;
}

// Opens the province of the selected city, else the first province in list order. An empty result
// means no city has a province key.
QString initialProvince(const std::vector<OperatingCity> &cities, std::int64_t selectedId)
{
    for (const OperatingCity &city : cities)
        if (city.id == selectedId && !city.provinceKey().isEmpty())
            return city.provinceKey();
    for (const OperatingCity &city : cities)
        if (!city.provinceKey().isEmpty())
            return city.provinceKey();
    return QString();
}

// Keeps the order of the input list; the set only filters repeats. The first city seen with a key
// supplies the province's label, its own title standing in when the province title is empty.
std::vector<CityProvince> cityProvinces(const std::vector<OperatingCity> &cities)
{
    std::vector<CityProvince> out;
    std::set<QString> seen;
    for (const OperatingCity &city : cities) {
        const QString key = city.provinceKey();
        if (key.isEmpty() || !seen.insert(key).second)
            continue;
        out.push_back({key, city.provinceTitle.isEmpty() ? city.title : city.provinceTitle});
    }
    return out;
}

std::vector<OperatingCity> citiesOfProvince(const std::vector<OperatingCity> &cities, const QString &key)
{
    std::vector<OperatingCity> out;
    std::copy_if(cities.begin(), cities.end(), std::back_inserter(out),
                 [&key](const OperatingCity &c) { return c.provinceKey() == key; });
    return out;
}

// Matches a case-insensitive substring of the city or province title, so a province name lists its
// cities. A blank query matches every city.
std::vector<OperatingCity> searchCities(const std::vector<OperatingCity> &cities, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    std::vector<OperatingCity> out;
    std::copy_if(cities.begin(), cities.end(), std::back_inserter(out), [&needle](const OperatingCity &c) {
        return c.title.toLower().contains(needle) || c.provinceTitle.toLower().contains(needle);
    });
    return out;
}

bool certificationPending(const Json &record)
{
    return stateOf(record) == QLatin1String("pending");
}

bool certificationHeld(const Json &record)
{
    return flagSet(record, "certified");
}

// Being held is not enough: a certified record whose state is "rejected" or "pending" is still
// held but not approved.
bool certificationApproved(const Json &record)
{
    return certificationHeld(record) && stateOf(record) == QLatin1String("approved");
}

bool recertificationDraft(const Json &record)
{
    return flagSet(record, "recertification") && jsonText(jsonField(record, "review_state")) == QLatin1String("draft");
}

// The order of the checks decides the result. Pending wins over everything, and rejection comes
// before the approval checks so that a held record with a rejected state shows the reason. Only
// the last case sets the verified flag.
CertificationBanner certificationBanner(const Json &record, bool chinese)
{
    const bool draft = recertificationDraft(record);
    if (certificationPending(record))
        return {Tone::Info, zhOrEn(chinese, "认证审核中", "Under review"),
                zhOrEn(chinese, "平台正在审核认证资料，审核期间不能修改名称、头像、营业执照和运营城市。",
                       "Name, avatar, license and city are locked while the platform reviews the materials."),
                false};
    if (stateOf(record) == QLatin1String("rejected")) {
        const QString reason = jsonText(jsonField(record, "certification_reason")).trimmed();
        return {Tone::Danger, zhOrEn(chinese, "认证未通过", "Certification not approved"),
                reason.isEmpty() ? zhOrEn(chinese, "请按要求修改资料后重新提交。", "Update the materials and submit again.")
                                 : zhOrEn(chinese, "原因：", "Reason: ") + reason,
                false};
    }
    const bool approved = certificationApproved(record);
    if (approved && draft)
        return {Tone::Warn, zhOrEn(chinese, "重新认证资料待提交", "Recertification draft"),
                zhOrEn(chinese, "修改后的名称或头像需提交审核，通过前继续展示已认证的资料。",
                       "Changes apply after approval; the certified profile stays visible meanwhile."),
                false};
    if (!approved)
        return {Tone::Warn, zhOrEn(chinese, "尚未认证", "Not certified"),
                zhOrEn(chinese, "认证后展示认证标识，并开放开发接口 AppSecret 与网页授权登录。",
                       "Certification adds a badge and unlocks the AppSecret API and web sign-in."),
                false};
    const QString time = formatUnixTime(jsonField(record, "certified_at"));
    return {Tone::Success, zhOrEn(chinese, "已完成认证", "Certified"),
            chinese ? QStringLiteral("认证于 ") + time + QStringLiteral("。名称、头像、营业执照和运营城市已锁定，变更需重新认证。")
                    : QStringLiteral("Certified at ") + time +
                          QStringLiteral(". Name, avatar, license and city changes require recertification."),
            true};
}

// Approval marks the first two steps done even if the record lacks the avatar id or licence flag.
// An open recertification draft reopens the last two: approved with a draft gives done, done, not
// done, not done, so the current step is index 2.
std::vector<CertificationStep> certificationSteps(const Json &record, bool chinese)
{
    const bool approved = certificationApproved(record);
    const bool settled = approved && !recertificationDraft(record);
    return {{zhOrEn(chinese, "账号信息", "Account"), zhOrEn(chinese, "名称与头像", "Name and avatar"),
             jsonInt(jsonField(record, "avatar_annex_id")) > 0 || approved},
            {zhOrEn(chinese, "主体资质", "License"), zhOrEn(chinese, "营业执照或主体证明", "Business license"),
             flagSet(record, "has_license") || approved},
            {zhOrEn(chinese, "提交审核", "Submit"), zhOrEn(chinese, "由所有者提交", "Submitted by the owner"),
             certificationPending(record) || settled},
            {zhOrEn(chinese, "平台审核", "Review"), zhOrEn(chinese, "由平台人工审核", "Reviewed by the platform"), settled}};
}

// Returns the index of the first unfinished step, or the number of steps when none is left, so
// callers must accept an index one past the end.
int currentCertificationStep(const std::vector<CertificationStep> &steps)
{
    const auto it = std::find_if(steps.begin(), steps.end(), [](const CertificationStep &s) { return !s.done; });
    return int(it - steps.begin());
}

bool CertificationDraft::owner() const
{
    return jsonText(jsonField(record, "role")) == QLatin1String("owner");
}

bool CertificationDraft::admin() const
{
    return jsonText(jsonField(record, "role")) == QLatin1String("admin");
}

// A held certification stays locked until recertifying is set, even when the record grants
// can_edit.
bool CertificationDraft::canEdit() const
{
    return flagSet(record, "can_edit") && !certificationPending(record) &&
           (!certificationHeld(record) || recertifying);
}

bool CertificationDraft::complete() const
{
    return nameValid() && avatarAnnex > 0 && licenseOnFile() && selectedCity > 0;
}

// The name is trimmed before comparing, as saveBody() does, so spaces added around it are no
// change. A newly picked licence always counts as one.
bool CertificationDraft::changed() const
{
    return name.trimmed() != jsonText(jsonField(record, "name")) || selectedCity != savedCity ||
           avatarAnnex != jsonInt(jsonField(record, "avatar_annex_id")) || newLicense.has_value();
}

// A first certification may be submitted by the owner or an admin. Once held, only the owner may
// submit, and only if the record already has a recertification draft or something was edited here.
bool CertificationDraft::canSubmit() const
{
    if (busy || certificationPending(record) || !complete())
        return false;
    if (certificationHeld(record))
        return owner() && (recertificationDraft(record) || changed());
    return owner() || admin();
}

// Lists the same four conditions complete() tests, so the two must change together. With a valid
// name and a licence but no avatar or city, the English text is "Still needed: avatar, city."
QString CertificationDraft::missingText(bool chinese) const
{
    if (!canEdit())
        return QString();
    QStringList missing;
    if (!nameValid())
        missing << zhOrEn(chinese, "名称", "name");
    if (avatarAnnex < 1)
        missing << zhOrEn(chinese, "头像", "avatar");
    if (!licenseOnFile())
        missing << zhOrEn(chinese, "营业执照", "license");
    if (selectedCity < 1)
        missing << zhOrEn(chinese, "运营城市", "city");
    if (missing.isEmpty())
        return QString();
    return chinese ? QStringLiteral("提交前还需：") + missing.join(QStringLiteral("、")) + QStringLiteral("。")
                   : QStringLiteral("Still needed: ") + missing.join(QStringLiteral(", ")) + QStringLiteral(".");
}

bool CertificationDraft::showsRequestRecertification() const
{
    if (!certificationHeld(record) || recertifying || certificationPending(record))
        return false;
    const Json &allowed = jsonField(record, "can_recertify");
    // A null can_recertify falls back to the owner role; any other value must be a JSON true.
    return allowed.is_null() ? owner() : flagSet(record, "can_recertify");
}

// A newly picked licence hides the view action, since the record's licence is then no longer the
// one in the draft.
bool CertificationDraft::showsViewLicense() const
{
    return owner() && hasLicense && !newLicense && jsonInt(jsonField(record, "draft_revision")) > 0;
}

bool CertificationDraft::showsSubmit() const
{
    return !certificationPending(record) && (!certificationHeld(record) || recertifying);
}

// Description and menu come unchanged from the record, with an empty array for a menu that isn't
// one. City and licence are left out when there is nothing to send, so the request never carries a
// zero city id.
Json CertificationDraft::saveBody() const
{
    Json body = Json::object();
    body["id"] = jsonText(jsonField(record, "id")).toStdString();
    body["version"] = jsonInt(jsonField(record, "version"));
    body["name"] = name.trimmed().toStdString();
    body["description"] = jsonText(jsonField(record, "description")).toStdString();
    const Json &menu = jsonField(record, "menu");
    body["menu"] = menu.is_array() ? menu : Json::array();
    body["avatar_annex_id"] = avatarAnnex;
    if (selectedCity > 0)
        body["city_id"] = selectedCity;
    if (newLicense)
        body["license_annex_id"] = *newLicense;
    if (certificationHeld(record) && recertifying)
        body["recertify"] = 1;
    return body;
}

// Replaces the local name, avatar and new licence with those of the record, so unsaved edits to
// them are lost. The city can survive through keepLocalCity.
void CertificationDraft::apply(const Json &next, bool keepLocalCity)
{
    Json taken = next.is_object() ? next : Json::object();
    const Json &cities = jsonField(next, "cities");
    // A record without cities keeps the list already loaded, so the picker doesn't go empty. This
    // reads the old record and must run before it is overwritten at the end.
    if (!cities.is_array() || cities.empty())
        taken["cities"] = jsonField(record, "cities").is_array() ? jsonField(record, "cities") : Json::array();
    name = jsonText(jsonField(taken, "name"));
    if (keepLocalCity) {
        // The local choice becomes the saved one, so changed() stops counting the city as an edit.
        savedCity = selectedCity;
    } else {
        // The draft city wins over the certified one: draft_city_id 0 with city_id 7 selects 7,
        // while 9 with 7 selects 9.
        std::int64_t city = jsonInt(jsonField(taken, "draft_city_id"));
        if (city < 1)
            city = jsonInt(jsonField(taken, "city_id"));
        selectedCity = savedCity = city;
    }
    avatarAnnex = jsonInt(jsonField(taken, "avatar_annex_id"));
    newLicense.reset();
    hasLicense = flagSet(taken, "has_license");
    // Pending ends recertifying; a draft, or a rejection of a held certification, turns it on so
    // the materials can be corrected. Otherwise the flag keeps its value, so a recertification
    // begun locally survives a new record.
    if (certificationPending(taken))
        recertifying = false;
    else if (recertificationDraft(taken) || (certificationHeld(taken) && stateOf(taken) == QLatin1String("rejected")))
        recertifying = true;
    record = std::move(taken);
}

// Puts a selected city missing from the list at the front, so it still has a label. With id 42 and
// no title in the record, the label is "42". The added entry has no province key, so
// cityProvinces() skips it.
std::vector<OperatingCity> editorCities(const CertificationDraft &draft)
{
    std::vector<OperatingCity> cities = parseOperatingCities(jsonField(draft.record, "cities"));
    const std::int64_t selected = draft.selectedCity;
    if (selected > 0 && std::none_of(cities.begin(), cities.end(),
                                     [selected](const OperatingCity &c) { return c.id == selected; })) {
        QString title = jsonText(jsonField(draft.record, "draft_city_title"));
        if (title.isEmpty())
            title = jsonText(jsonField(draft.record, "city_title"));
        if (title.isEmpty())
            title = QString::number(selected);
        cities.insert(cities.begin(), OperatingCity{selected, title, QString(), QString()});
    }
    return cities;
}

// Verification is checked before can_create, so an unverified user gets NotVerified whatever that
// flag says.
ApplyView applyView(bool loaded, const Json &boot)
{
    if (!loaded)
        return ApplyView::Nothing;
    if (!flagSet(boot, "verified"))
        return ApplyView::NotVerified;
    return flagSet(boot, "can_create") ? ApplyView::Form : ApplyView::CannotCreate;
}

Json createBody(const QString &name, const QString &description, std::int64_t avatarAnnex)
{
    Json body = Json::object();
    body["name"] = name.trimmed().toStdString();
    body["description"] = description.trimmed().toStdString();
    body["menu"] = Json::array();
    if (avatarAnnex > 0)
        body["avatar_annex_id"] = avatarAnnex;
    return body;
}

// Accepts the id as a number or a string of digits, and only when positive.
std::optional<std::int64_t> createdApplicationId(const Json &answer)
{
    const Json &id = jsonField(answer, "id");
    std::optional<std::int64_t> value = jsonInteger(id);
    if (!value && id.is_string()) {
        const QString text = jsonText(id);
        // isDigit() also accepts digits of other scripts, hence the ASCII bound. The check also
        // refuses "+5" and " 5", which toLongLong() would take; a number too large clears ok in
        // the conversion.
        bool ok = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        const qlonglong parsed = ok ? text.toLongLong(&ok) : 0;
        if (ok)
            value = parsed;
    }
    if (value && *value > 0)
        return value;
    return std::nullopt;
}

// An unknown role gets the generic "Member" wording rather than the raw value.
QString invitationRoleText(const QString &role, bool chinese)
{
    if (role == QLatin1String("owner"))
        return zhOrEn(chinese, "所有者", "Owner");
    if (role == QLatin1String("admin"))
        return zhOrEn(chinese, "运营管理员", "Operator");
    if (role == QLatin1String("editor"))
        return zhOrEn(chinese, "内容编辑", "Content editor");
    return zhOrEn(chinese, "经营成员", "Member");
}

// Any state not listed reads as "Unavailable", so a new state shows as a dead invitation until it
// gets its own case.
QString invitationStateText(const QString &state, bool chinese)
{
    if (state == QLatin1String("pending"))
        return zhOrEn(chinese, "待你确认", "Waiting for you");
    if (state == QLatin1String("accepted"))
        return zhOrEn(chinese, "已加入", "Accepted");
    if (state == QLatin1String("declined"))
        return zhOrEn(chinese, "已拒绝", "Declined");
    if (state == QLatin1String("revoked"))
        return zhOrEn(chinese, "已撤回", "Revoked");
    if (state == QLatin1String("expired"))
        return zhOrEn(chinese, "已过期", "Expired");
    return zhOrEn(chinese, "已失效", "Unavailable");
}

// For a name "Demo" and role "editor" the English sentence is "Demo invited you as Content
// editor."
QString invitationSentence(const Json &invitation, bool chinese)
{
    const QString name = jsonText(jsonField(invitation, "name"));
    const QString role = invitationRoleText(jsonText(jsonField(invitation, "role")), chinese);
    if (chinese)
        return QStringLiteral("「") + name + QStringLiteral("」邀请你成为") + role + QStringLiteral("。");
    return name + QStringLiteral(" invited you as ") + role + QLatin1Char('.');
}

} // namespace velmora::applications
