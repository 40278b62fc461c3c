// The release feed's answer: whatever the body, a release comes out only when it is signed,
// newer than the running version and on the service's download link; a foreign link or a
// body that is not JSON fails with a format error, never anything else.
#include "core/api/format_exception.h"
#include "fuzz_support.h"
#include "state/updates/client_release.h"

#include <QUrlQuery>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QUrl base(QStringLiteral("https://svc.example:8443"));
    std::optional<ClientRelease> release;
    try {
        release = releaseFromFeed(body, QStringLiteral("2.7.50"), base);
    } catch (const FormatException &) {
        return 0;
    }
    if (!release)
        return 0;
    FUZZ_CHECK(isReleaseVersion(release->version));
    FUZZ_CHECK(isNewerVersion(release->version, QStringLiteral("2.7.50")));
    FUZZ_CHECK(!release->signature.isEmpty());
    const QUrl url(release->url);
    FUZZ_CHECK(url.host() == base.host() && url.port() == 8443 && url.scheme() == QLatin1String("https"));
    FUZZ_CHECK(url.path() == QLatin1String("/qel_voip/release/download"));
    FUZZ_CHECK(QUrlQuery(url).queryItemValue(QStringLiteral("version"), QUrl::FullyDecoded) == release->version);
    // What is written back parses to the same release, less its signature.
    std::optional<ClientRelease> again = ClientRelease::fromJson(release->toJson());
    FUZZ_CHECK(again);
    again->signature = release->signature;
    FUZZ_CHECK(*again == *release);
    return 0;
}
