// The readers of links and ids that arrive as text (pasted, scanned, in messages or
// answers): share links and bare application ids, https links, service-relative
// addresses, and the short excerpt and whitespace folding shown for such text.
#include "core/format/format.h"
#include "fuzz_support.h"

#include <QUrl>

using namespace velmora;

namespace {

bool isApplicationId(const QString &id)
{
    if (id.size() != 21 || id.at(0) != QLatin1Char('a'))
        return false;
    for (qsizetype i = 1; i < id.size(); ++i) {
        const char16_t c = id.at(i).unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const std::optional<QString> fromLink = applicationIdFromLink(text);
    const std::optional<QString> any = applicationIdOf(text);
    if (fromLink) {
        FUZZ_CHECK(isApplicationId(*fromLink));
        FUZZ_CHECK(any == fromLink);
    }
    if (any)
        FUZZ_CHECK(isApplicationId(*any));

    if (const std::optional<QUrl> link = httpsUriOrNull(text)) {
        FUZZ_CHECK(link->isValid() && link->scheme().toLower() == QLatin1String("https"));
        FUZZ_CHECK(!link->host().isEmpty() && link->userInfo().isEmpty());
    }

    if (const std::optional<QString> address = resolveServerUrl(text)) {
        FUZZ_CHECK(address->startsWith(QLatin1String("https://")) || address->startsWith(QLatin1String("http://")));
        FUZZ_CHECK(address->endsWith(text));
    }

    const QString excerpt = shortExcerpt(text);
    FUZZ_CHECK(runeCount(excerpt) <= 80 && text.startsWith(excerpt));
    const QString collapsed = collapseWhitespace(text);
    FUZZ_CHECK(collapseWhitespace(collapsed) == collapsed);
    return 0;
}
