#pragma once

// The user's device-local settings as one immutable value, and the screen-share qualities.

#include "kestrio_ui/appearance.h"
#include "kestrio_ui/appearance_prefs.h"

#include <QString>
#include <optional>

namespace velmora {

// Stored by name ("auto", "high", "smooth", "saver"; "auto", "saver").
enum class ShareQuality { Auto, High, Smooth, Saver };
enum class WatchQuality { Auto, Saver };

QString shareQualityName(ShareQuality quality);
QString watchQualityName(WatchQuality quality);
std::optional<ShareQuality> shareQualityFromName(const QString &name);
std::optional<WatchQuality> watchQualityFromName(const QString &name);
// "自动" / "Auto", "高清" / "HD", "流畅" / "Smooth", "省流量" / "Data saver".
QString shareQualityLabel(ShareQuality quality, bool chinese);
// By the app's current language.
QString shareQualityLabel(ShareQuality quality);
// What the preset gives ("推荐。1080P，…" / "Recommended. 1080p …").
QString shareQualityDescription(ShareQuality quality, bool chinese);
QString shareQualityDescription(ShareQuality quality);
// A stored or sent name; auto for anything else.
inline ShareQuality shareQualityOrAuto(const QString &name)
{
    return shareQualityFromName(name).value_or(ShareQuality::Auto);
}

QString themeModeName(QelThemeMode mode);

struct AppSettings {
    static constexpr int minFontStep = 0;
    static constexpr int maxFontStep = 7;
    static constexpr double defaultListWidth = 320;
    static constexpr double minListWidth = 280;
    static constexpr double maxListWidth = 520;

    QelThemeMode themeMode = QelThemeMode::System;
    std::optional<QString> locale; // a language code; none follows the system
    bool notify = true;
    bool preview = true;
    bool sound = true;
    bool importantAlerts = false;
    bool background = true;
    int fontStep = 1;
    ShareQuality shareQuality = ShareQuality::Auto;
    WatchQuality watchQuality = WatchQuality::Auto;
    double desktopListWidth = defaultListWidth;
    QString palette = QStringLiteral("indigo"); // a built-in palette id or "custom"
    QelArgb customSeed = kQelDefaultSeed;
    QelArgb bubbleSeed = 0; // 0: the bubbles follow the theme colour
    bool highContrast = false;
    bool pureBlack = false;
    QelColorVision colorVision = QelColorVision::Standard;
    bool reduceTransparency = false;
    bool reduceMotion = false;
    bool boldText = false;
    bool haptics = true;

    bool operator==(const AppSettings &) const = default;

    // Each field given replaces its value; the others keep theirs. Only the locale can be
    // cleared, with clearLocale (which wins over a locale given in the same call).
    struct Changes {
        std::optional<QelThemeMode> themeMode{};
        std::optional<QString> locale{};
        std::optional<bool> notify{};
        std::optional<bool> preview{};
        std::optional<bool> sound{};
        std::optional<bool> importantAlerts{};
        std::optional<bool> background{};
        std::optional<int> fontStep{};
        std::optional<ShareQuality> shareQuality{};
        std::optional<WatchQuality> watchQuality{};
        std::optional<double> desktopListWidth{};
        std::optional<QString> palette{};
        std::optional<QelArgb> customSeed{};
        std::optional<QelArgb> bubbleSeed{};
        std::optional<bool> highContrast{};
        std::optional<bool> pureBlack{};
        std::optional<QelColorVision> colorVision{};
        std::optional<bool> reduceTransparency{};
        std::optional<bool> reduceMotion{};
        std::optional<bool> boldText{};
        std::optional<bool> haptics{};
        bool clearLocale = false;
    };
    AppSettings copyWith(const Changes &changes) const;

    // The kit's appearance: the custom colour or the built-in palette's (indigo's when the id
    // is unknown) as seed, the bubble colour unless it is 0, and the four display options.
    QelAppearance appearance() const;
};

// "custom" or the id of a built-in palette.
bool isKnownPalette(const QString &id);

} // namespace velmora
