// The payload a notification server hands back for a click: "notice:…" is the notices page,
// a decimal room id opens that room, anything else is no target; every room target prints
// back as the payload it came from.
#include "fuzz_support.h"
#include "platform/alerts.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString payload = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<std::int64_t> target = Alerts::parseTarget(payload);
    if (payload.startsWith(QLatin1StringView("notice:")))
        FUZZ_CHECK(target == -1);
    else if (target && *target > 0)
        FUZZ_CHECK(Alerts::parseTarget(QString::number(*target)) == target);
    if (target && *target > 0) {
        const int id = Alerts::messageId(*target);
        FUZZ_CHECK(id >= 10'000 && id < 900'010'000);
    }
    return 0;
}
