// What the team screens read from the service: a change-of-owner record in the panel, a scanned
// code's inspection on the confirmation page, a service app's row and its dialog's form. Input:
// any JSON, read as each of these.
#include "fuzz_support.h"
#include "pages/applications/team_rules.h"

using namespace velmora;
using namespace velmora::applications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    for (const bool chinese : {true, false}) {
        const TransferView view = transferView(json, QStringLiteral(" a "), false, chinese);
        FUZZ_CHECK(!view.hint.isEmpty());
        FUZZ_CHECK(view.showCancel == isActiveTransfer(jsonText(jsonField(json, "state"))));
        FUZZ_CHECK(!transferView(json, QString(), true, chinese).actionEnabled);
        transferPageMessage(json, false, false, chinese);
        const QString button = transferPageButton(json, false, chinese);
        FUZZ_CHECK(transferPageButton(json, true, chinese).isEmpty());
        FUZZ_CHECK(button.isEmpty() || jsonField(json, "can_confirm") == Json(true));
        appSummary(json, chinese);
    }
    const ServiceAppForm form = serviceAppForm(json);
    const Json result = serviceAppResult(form);
    FUZZ_CHECK(result["redirect_uris"].is_array() && result["android_sha256"].is_array());
    if (serviceAppFormValid(form))
        FUZZ_CHECK(!result["redirect_uris"].empty());
    integrationBody(QStringLiteral("502"), json, form.redirects, form.name, true, true, false);
    return 0;
}
