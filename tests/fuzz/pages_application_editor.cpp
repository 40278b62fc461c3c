// What an application's editor and followers page read from the service: the "manage" record
// (name, description, version, menu and flags), the stored menu checked and normalised as a
// save would send it, and a "fans" page with its tags and cursor. Input: any JSON, read as each.
#include "core/api/api_exception.h"
#include "fuzz_support.h"
#include "pages/applications/editor_rules.h"
#include "pages/applications/fans_rules.h"

using namespace velmora;
using namespace velmora::applications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    try {
        const EditorRecord record = readEditorRecord(json);
        const Json saved = normalizeMenus(record.menus);
        FUZZ_CHECK(saved.is_array() && saved.size() == record.menus.size());
        // A menu that passes the check passes it again once normalised.
        if (!validateMenus(true, record.menus))
            FUZZ_CHECK(!validateMenus(false, jsonMaps(saved)));
        const Json body = editorSaveBody(record.name, record.description, record.menus, QStringLiteral("7"), record.version);
        FUZZ_CHECK(body.size() == 5);
    } catch (const ApiException &) {
    }
    const FansPage page = readFansAnswer(json);
    if (page.next)
        FUZZ_CHECK(!page.next->isEmpty() && *page.next != QLatin1String("null"));
    for (const Json &follower : page.list)
        FUZZ_CHECK(!followerLine(follower, true).isEmpty());
    for (const Json &tag : page.tags)
        fanTagVersion(tag);
    return 0;
}
