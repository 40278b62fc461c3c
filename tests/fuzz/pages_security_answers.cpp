// What the account-security pages read from the service: the summary and phone status
// (rows, hints, status lines), the policy's password rules, the recovery codes of an
// authenticator answer and a page of security activity. Input: any JSON, read as each of
// these answers.
#include "fuzz_support.h"
#include "pages/account_security_page/account_security_rules.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    FUZZ_CHECK(account_security::signInRows(json).size() == 4);
    FUZZ_CHECK(account_security::activityRows(json).size() == 3);
    account_security::showsUnenforcedHint(json);
    account_security::accountName(json);
    for (const bool mobile : {false, true}) {
        FUZZ_CHECK(!account_security::contactStatusText(mobile, json).isEmpty());
        account_security::needsOldCode(mobile, json);
    }
    account_security::passwordRulesText(json);
    account_security::mfaStatusText(json);
    account_security::recoveryRemainingText(json);
    const QString codes = account_security::recoveryCodesText(json);
    const Json &list = jsonField(json, "recovery_codes");
    FUZZ_CHECK(!list.is_array() || list.empty() || codes.count(QLatin1Char('\n')) >= qsizetype(list.size()) - 1);
    if (const auto page = account_security::readEventsPage(json))
        FUZZ_CHECK(page->rows.size() == jsonField(json, "list").size());
    return 0;
}
