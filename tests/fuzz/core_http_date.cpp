// The HTTP date of an answer's "date" header (IMF-fixdate, RFC 850, asctime): anything
// else is none, and every date that parses prints as an IMF-fixdate that parses back to
// the same instant.
#include "core/api/http_date.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<qint64> ms = parseHttpDate(text);
    if (!ms)
        return 0;
    FUZZ_CHECK(*ms % 1000 == 0);
    const QByteArray printed = formatHttpDate(*ms);
    FUZZ_CHECK(printed.size() == 29);
    FUZZ_CHECK(parseHttpDate(printed) == ms);
    return 0;
}
