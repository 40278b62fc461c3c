// What the certification, apply and invitation screens make of a service answer: the record's
// cities, picker columns and search, the editor's conditions and save body, the banner and
// progress, the created id, the apply view and the invitation's labels. Input: any JSON.
#include "fuzz_support.h"
#include "pages/applications/certification_rules.h"

using namespace velmora;
using namespace velmora::applications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    const std::vector<OperatingCity> cities = parseOperatingCities(jsonField(json, "cities"));
    for (const OperatingCity &city : cities)
        FUZZ_CHECK(city.id > 0 && !city.title.isEmpty() && !city.label().isEmpty());
    const QString province = initialProvince(cities, jsonInt(jsonField(json, "draft_city_id")));
    std::size_t listed = 0;
    for (const CityProvince &p : cityProvinces(cities)) {
        FUZZ_CHECK(!p.key.isEmpty());
        listed += citiesOfProvince(cities, p.key).size();
    }
    FUZZ_CHECK(listed <= cities.size());
    (void)citiesOfProvince(cities, province);
    FUZZ_CHECK(searchCities(cities, QString()).size() == cities.size());

    CertificationDraft draft;
    draft.apply(json, false);
    draft.apply(json, true);
    (void)draft.canSubmit();
    (void)draft.missingText(true);
    (void)draft.showsRequestRecertification();
    (void)draft.showsViewLicense();
    const Json body = draft.saveBody();
    FUZZ_CHECK(body["menu"].is_array() && body["name"].is_string());
    FUZZ_CHECK(editorCities(draft).size() >= cities.size());
    for (bool chinese : {true, false}) {
        FUZZ_CHECK(!certificationBanner(json, chinese).title.isEmpty());
        FUZZ_CHECK(currentCertificationStep(certificationSteps(json, chinese)) <= 4);
        FUZZ_CHECK(!invitationRoleText(jsonText(jsonField(json, "role")), chinese).isEmpty());
        FUZZ_CHECK(!invitationStateText(jsonText(jsonField(json, "state")), chinese).isEmpty());
        (void)invitationSentence(json, chinese);
    }
    const std::optional<std::int64_t> id = createdApplicationId(json);
    FUZZ_CHECK(!id || *id > 0);
    (void)applyView(true, json);
    return 0;
}
