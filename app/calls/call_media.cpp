/*
 * Stops the tracks of a locally built stream and sorts platform error texts into the reasons that
 * MediaUnavailable carries.
 */
#include "calls/call_media.h"

namespace velmora {

void TrackStream::dispose()
{
    // The flag is set before any track stops, so a repeated call returns at once.
    if (std::exchange(m_disposed, true))
        return;
    for (const std::shared_ptr<MediaTrack> &track : m_tracks) {
        try {
            track->stop();
        } catch (...) {
        }
    }
}

QString mediaUnavailableReason(const QString &errorText)
{
    const QString text = errorText.toLower();
    const auto holds = [&text](std::initializer_list<const char *> words) {
        for (const char *word : words)
            if (text.contains(QLatin1String(word)))
                return true;
        return false;
    };
    // The first matching group wins: "Permission denied, device not found" gives "denied".
    if (holds({"permission", "notallowed", "denied"}))
        return QStringLiteral("denied");
    if (holds({"notfound", "no device", "not found"}))
        return QStringLiteral("missing");
    // Any other text, even an empty one, ends here.
    return QStringLiteral("busy");
}

} // namespace velmora
