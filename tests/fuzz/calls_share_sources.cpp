// What screen sharing reads from outside: capture-source ids (parsed strictly, so a parsed id
// writes back the same) and window titles that any local program sets (the picker drops only
// empty and own titles, keeps the rest as they are and sorts them).
#include "calls/capture_sources.h"
#include "fuzz_support.h"
#include "pages/calls/share_views_state.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QList<CaptureSource> sources;
    int n = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        CaptureSourceType type{};
        std::uint64_t number = 0;
        if (parseCaptureSourceId(line, &type, &number))
            FUZZ_CHECK(line == (type == CaptureSourceType::screen ? QStringLiteral("screen:") : QStringLiteral("window:")) +
                                   QString::number(number));
        sources.append(CaptureSource{QStringLiteral("window:%1").arg(++n), line, {}, CaptureSourceType::window});
        if (n >= 200)
            break;
    }
    const QList<SourceTileValue> tiles = share_views::windowTiles(sources, {});
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        FUZZ_CHECK(!tiles[i].label.trimmed().isEmpty());
        FUZZ_CHECK(!share_views::isOwnWindowTitle(tiles[i].label));
        if (i > 0)
            FUZZ_CHECK(!(tiles[i].label < tiles[i - 1].label));
    }
    return 0;
}
