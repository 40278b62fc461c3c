// The service's answers read by the shared views: a task file's access record (where to
// fetch it, its size and digest) and a community photo's Base64 content. An accepted
// record has the fields a download needs; accepted content is the standard decoding.
#include "core/api/api_exception.h"
#include "fuzz_support.h"
#include "data/community_repository.h"
#include "ui/community_photo.h"
#include "ui/task_files.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;

    try {
        const ErrandFileAccess access = ErrandFileAccess::fromJson(json);
        FUZZ_CHECK(jsonField(json, "url").is_string() && jsonField(json, "sha256").is_string());
        FUZZ_CHECK(access.size == jsonField(json, "size").get<qint64>());
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("API_RESPONSE_INVALID"));
    }

    try {
        const QByteArray bytes = communityImageFromAnswer(json);
        // Four characters of text carry at most three bytes.
        FUZZ_CHECK(bytes.size() * 4 <= jsonText(jsonField(json, "content")).toUtf8().size() * 3);
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("API_RESPONSE_INVALID"));
    }
    return 0;
}
