#pragma once

// The decisions of applying for, certifying and joining an application: operating cities and
// their picker, the certification record's conditions, banner, progress and editor, the apply
// page's view and create body, the invitation's labels. Pure functions, tested as tables.

#include "core/json/json.h"
#include "pages/applications/applications_rules.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::applications {



// A city the platform has opened for applications.
struct OperatingCity {
    std::int64_t id = 0;
    QString title;
    QString provinceTitle;
    QString provinceCode;

    static OperatingCity fromJson(const Json &map);
    // "浙江省 / 杭州市"; a municipality or a city without province by its title alone.
    QString label() const;
    // The code, else the province's title (possibly empty).
    QString provinceKey() const;
    bool operator==(const OperatingCity &) const = default;
};

// The objects of the list as cities, in the service's order; ids below 1 and empty titles
// dropped.
std::vector<OperatingCity> parseOperatingCities(const Json &value);

struct CityProvince {
    QString key;
    QString title;
    bool operator==(const CityProvince &) const = default;
};
// The province opened first: the selected city's, else the first non-empty key, else "".
QString initialProvince(const std::vector<OperatingCity> &cities, std::int64_t selectedId);
// Provinces in the order of their first city.
std::vector<CityProvince> cityProvinces(const std::vector<OperatingCity> &cities);
std::vector<OperatingCity> citiesOfProvince(const std::vector<OperatingCity> &cities, const QString &key);
// Cities whose title or province title contains the trimmed query, ignoring case.
std::vector<OperatingCity> searchCities(const std::vector<OperatingCity> &cities, const QString &query);

// Conditions of a certification record.
bool certificationPending(const Json &record);
bool certificationHeld(const Json &record);
bool certificationApproved(const Json &record);
bool recertificationDraft(const Json &record);

struct CertificationBanner {
    Tone tone;
    QString title;
    QString message;
    bool verifiedIcon = false;
};
CertificationBanner certificationBanner(const Json &record, bool chinese);

struct CertificationStep {
    QString title;
    QString subtitle;
    bool done = false;
};
std::vector<CertificationStep> certificationSteps(const Json &record, bool chinese);
// The first step not done; the count of steps when all are.
int currentCertificationStep(const std::vector<CertificationStep> &steps);

// What the editor holds besides the record.
struct CertificationDraft {
    Json record = Json::object();
    QString name;
    bool recertifying = false;
    bool hasLicense = false;
    std::int64_t avatarAnnex = 0;
    std::int64_t selectedCity = 0;
    std::int64_t savedCity = 0;
    std::optional<std::int64_t> newLicense;
    bool busy = false;

    bool owner() const;
    bool admin() const;
    bool canEdit() const;
    bool complete() const;
    bool changed() const;
    bool canSubmit() const;
    bool nameValid() const { return name.trimmed().size() >= 2; }
    bool licenseOnFile() const { return hasLicense || newLicense.has_value(); }
    // "提交前还需：名称、头像。" when something is missing and the user can edit, else "".
    QString missingText(bool chinese) const;
    // The editor's buttons.
    bool showsRequestRecertification() const;
    bool showsLicenseUpload() const { return canEdit() && owner(); }
    bool showsViewLicense() const;
    bool showsSubmit() const;
    // "save" in its order: id, version, name, description, menu, avatar_annex_id, city_id (above
    // 0), license_annex_id (new), recertify 1 (held and recertifying).
    Json saveBody() const;
    // Takes a record (the editor's "apply"), keeping the previous cities when it has none.
    void apply(const Json &next, bool keepLocalCity);
};

// The city list of the editor: the record's, with a selected city it lacks put first.
std::vector<OperatingCity> editorCities(const CertificationDraft &draft);

// The apply page's body below the progress bar.
enum class ApplyView { Nothing, NotVerified, CannotCreate, Form };
ApplyView applyView(bool loaded, const Json &boot);
// "create": name, description (both trimmed), an empty menu, avatar_annex_id when above 0.
Json createBody(const QString &name, const QString &description, std::int64_t avatarAnnex);
// The management id of a "create" answer: a positive integer, as a number or decimal text.
std::optional<std::int64_t> createdApplicationId(const Json &answer);

// The invitation page's labels.
QString invitationRoleText(const QString &role, bool chinese);
QString invitationStateText(const QString &state, bool chinese);
QString invitationSentence(const Json &invitation, bool chinese);

} // namespace velmora::applications
