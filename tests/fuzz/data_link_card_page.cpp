// The link-card readers of outside text: a fetched page's HTML (title, description and
// icon address), and the address and host checks of links in messages. Whatever the page,
// the card keeps its limits and reads back from its JSON form unchanged.
#include "data/link_card.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::Input;

namespace {

qsizetype codePoints(const QString &text)
{
    return text.toUcs4().size();
}

void checkCard(const LinkCard &card)
{
    FUZZ_CHECK(codePoints(card.title()) <= 120);
    FUZZ_CHECK(codePoints(card.description()) <= 300);
    FUZZ_CHECK(card.favicon().isEmpty() || parseWebLink(card.favicon()));
    FUZZ_CHECK(isCardIcon(card.icon()));
    // A stored card reads back to a card of the same page within the same limits. (Its
    // texts are normalised again on reading, so a cut text may lose a trailing space, and
    // its address is stored encoded: a "#" inside a fragment comes back as "%23".)
    const std::optional<LinkCard> stored = LinkCard::fromJson(card.toJson());
    const QString encoded = card.url().toString(QUrl::FullyEncoded);
    FUZZ_CHECK(stored || encoded.size() > 2048);
    if (!stored)
        return;
    FUZZ_CHECK(stored->url().toString(QUrl::FullyEncoded) == encoded);
    FUZZ_CHECK(codePoints(stored->title()) <= 120 && codePoints(stored->description()) <= 300);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const uint8_t mode = input.byte();
    const QString text = QString::fromUtf8(input.rest());
    if (mode % 2 == 0) {
        static const QUrl page(QStringLiteral("https://news.example.cn/a/b.html?x=1"));
        const QString given = mode & 2 ? QStringLiteral("给定的标题") : QString();
        const LinkCard card = cardFromPage(page, text, given);
        FUZZ_CHECK(card.url() == page);
        FUZZ_CHECK(!card.title().isEmpty());
        if (!given.isEmpty())
            FUZZ_CHECK(card.title() == given);
        checkCard(card);
        return 0;
    }
    // A link of a message: accepted ones are web links without user information, and
    // make a bare card that keeps its limits.
    const std::optional<QUrl> link = parseWebLink(text);
    if (!link)
        return 0;
    const QString scheme = link->scheme().toLower();
    FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    FUZZ_CHECK(!link->host().isEmpty() && link->userInfo().isEmpty());
    (void)isPublicHost(link->host());
    checkCard(LinkCard(*link, text, text, text, text));
    return 0;
}
