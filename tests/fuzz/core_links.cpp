// The readers of links and ids that arrive as text (pasted, scanned, in messages or
// answers): share links of posts, cards, groups and applications and bare application ids,
// https links, service-relative addresses, and the short excerpt and whitespace folding
// shown for such text. What a builder writes its reader reads back.
#include "core/format/format.h"
#include "core/format/share_links.h"
#include "fuzz_support.h"

#include <QUrl>
#include <QUrlQuery>
#include <cstring>
#include <limits>

using namespace velmora;

namespace {

bool isLowerHex(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isAppId(const QString &id)
{
    return id.size() == 21 && id.at(0) == QLatin1Char('a') && isLowerHex(id, 1);
}

bool isToken(const QString &token)
{
    return token.size() == 32 && isLowerHex(token, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const std::optional<QString> fromLink = applicationIdFromLink(text);
    const std::optional<QString> any = applicationIdOf(text);
    if (fromLink) {
        FUZZ_CHECK(isAppId(*fromLink) && isApplicationId(*fromLink));
        FUZZ_CHECK(any == fromLink);
    }
    if (any)
        FUZZ_CHECK(isAppId(*any));

    for (const auto reader : {&groupLinkToken, &cardLinkToken})
        if (const std::optional<QString> token = reader(text))
            FUZZ_CHECK(isToken(*token));
    if (const std::optional<qint64> post = postIdFromLink(text)) {
        FUZZ_CHECK(*post > 0);
        FUZZ_CHECK(postIdFromLink(postShareUri(*post).toString()) == post);
    }

    // Whatever the text, a builder puts it in as the one parameter, and a token comes back.
    const QUrl group = groupShareUri(text);
    const auto items = QUrlQuery(group).queryItems(QUrl::FullyDecoded);
    FUZZ_CHECK(items.size() == 1 && items.front().first == QLatin1String("group") && items.front().second == text);
    FUZZ_CHECK(groupLinkToken(group.toString()) == (isToken(text) ? std::optional<QString>(text) : std::nullopt));
    FUZZ_CHECK(cardLinkToken(cardShareUri(text).toString(QUrl::FullyEncoded)) ==
               (isToken(text) ? std::optional<QString>(text) : std::nullopt));
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).toHex().left(32));
    if (token.size() == 32)
        FUZZ_CHECK(groupLinkToken(groupShareUri(token).toString()) == token);
    if (size >= sizeof(qint64)) {
        qint64 n = 0;
        std::memcpy(&n, data, sizeof n);
        n &= std::numeric_limits<qint64>::max();
        if (n > 0)
            FUZZ_CHECK(postIdFromLink(postShareUri(n).toString()) == n);
    }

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
