// Envelope bytes as a peer or the directory sends them: the strict parser either refuses
// with its format error or yields a value whose canonical form is stable (re-parsing
// it gives the same bytes again), and device records are read whole or refused.
#include "fuzz_support.h"

#include "core/api/format_exception.h"
#include "data/e2ee/canonical_json.h"
#include "data/e2ee/envelope_crypto.h"

#include <string_view>

using namespace velmora;

namespace {

void readDevice(const Json &record)
{
    try {
        const PublicDevice device = PublicDevice::fromJson(record);
        FUZZ_CHECK(device.userId() > 0);
        // What was accepted writes back to a record that reads as the same device.
        const PublicDevice again = PublicDevice::fromJson(device.toJson());
        FUZZ_CHECK(again.deviceId() == device.deviceId());
    } catch (const FormatException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Json value;
    try {
        value = parseStrictJson(text);
    } catch (const FormatException &) {
        return 0;
    }
    std::string canonical;
    try {
        canonical = canonicalJson(value);
    } catch (const FormatException &) {
        fuzz::fault(__FILE__, __LINE__, "a strictly parsed value has a canonical form");
    }
    const Json reparsed = parseStrictJson(canonical);
    FUZZ_CHECK(canonicalJson(reparsed) == canonical);
    if (value.is_object()) {
        readDevice(value);
        const auto devices = value.find("devices");
        if (devices != value.end() && devices->is_array()) {
            for (const Json &record : *devices)
                readDevice(record);
        }
    }
    return 0;
}
