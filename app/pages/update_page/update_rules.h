#pragma once

// What the update page, the update banner and the About page show for an update state: the
// failure texts, the body, the action bar, the release's meta line and the banner decision.
// Texts follow the app's language.

#include <QString>
#include <optional>

namespace velmora {

struct ClientRelease;
struct UpdateState;

// The user text of an update failure reason ("network", "verify", …); any other reason, or
// none, is the general download failure.
QString updateFailureText(const std::optional<QString> &reason);

namespace update {

enum class Body { Checking, UpToDate, Failed, Release };
Body bodyOf(const UpdateState &state);

enum class Primary { Download, Progress, AllowInstall, Install, Opening, DownloadAgain };

struct ActionBar {
    QString note;
    bool noteIsError = false;
    Primary primary = Primary::Download;
    QString label;
    // The download fraction 0..1, or none without a declared length.
    std::optional<double> fraction;
    // The percentage text ("42%"), empty without a fraction.
    QString valueText;
    // The text button under the primary control (cancel download), empty when none.
    QString second;
    bool operator==(const ActionBar &) const = default;
};
ActionBar actionBarOf(const UpdateState &state);

// received / total clamped to 0..1, when the total is at least 1.
std::optional<double> downloadFraction(qint64 received, qint64 total);
// The publication date and the size joined by " · "; either is left out when unknown.
QString releaseMeta(const ClientRelease &release);

enum class BannerStep { Keep, Hide, ShowAvailable, ShowReady };
struct BannerContext {
    bool foreground = true;
    int openPages = 0;
    bool inCall = false;
    // UpdateController::shouldPrompt for the new state.
    bool shouldPrompt = false;
};
// What the layer does with its banner when the update state changes: ShowAvailable also
// remembers the version as shown.
BannerStep bannerStep(const UpdateState &previous, const UpdateState &next, const BannerContext &context);
QString bannerTitle(bool ready, const QString &version);
QString bannerSubtitle(bool ready);

} // namespace update
} // namespace velmora
