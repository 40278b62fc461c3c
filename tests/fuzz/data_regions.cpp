// The region catalogue reader over any file, and the resolution of every province, city
// and district choice the file offers: a selection names exactly the codes it was given.
#include "core/api/format_exception.h"
#include "data/regions.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

std::optional<QString> codeText(const Json &element)
{
    const Json &code = jsonField(element, "code");
    if (!code.is_string())
        return std::nullopt;
    return toQString(code.get<std::string>());
}

void checkChoice(const RegionCatalog &catalog, const QString &province, const QString &city,
                 const QString &district)
{
    const std::optional<RegionSelection> selection = catalog.select(province, city, district);
    if (!selection)
        return;
    FUZZ_CHECK(selection->provinceCode() == province);
    FUZZ_CHECK(selection->cityCode() == city);
    FUZZ_CHECK(selection->districtCode() == district);
    (void)selection->label();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString path = velmora::fuzz::writeScratchFile(QStringLiteral("china.json"), bytes);
    RegionCatalog catalog;
    try {
        catalog = RegionCatalog::load(path);
    } catch (const FormatException &) {
        return 0;
    }
    // A bounded number of choices keeps one input quick.
    int choices = 0;
    for (const Json &province : catalog.provinces) {
        const std::optional<QString> p = codeText(province);
        if (!p)
            continue;
        checkChoice(catalog, *p, QString(), QString());
        for (const Json &city : catalog.citiesOf(*p)) {
            const std::optional<QString> c = codeText(city);
            if (!c || ++choices > 64)
                return 0;
            checkChoice(catalog, *p, *c, QString());
            for (const Json &district : catalog.districtsOf(*c)) {
                if (const std::optional<QString> d = codeText(district))
                    checkChoice(catalog, *p, *c, *d);
            }
        }
    }
    return 0;
}
