/*
 * Turns the setting enums into the names they are stored under, gives the share-quality texts in
 * Chinese or English, and produces changed copies of the settings. One small table per enum pairs
 * values with names; for the two qualities it serves both directions, so a stored name reads back
 * as the same value. The label and description overloads without a language flag ask
 * appShowsChinese and then call the ones that take it. copyWith leaves its object alone and
 * returns a new value for the caller to publish.
 */
#include "state/settings/app_settings.h"

#include "l10n/localized_pick.h"

#include <array>

namespace velmora {

namespace {

// N must equal the number of rows given: too small does not compile, too large leaves spare rows
// with a null name.
template <typename E, std::size_t N> struct NameTable {
    std::array<std::pair<E, const char *>, N> rows;

    QString nameOf(E value) const
    {
        for (const auto &[v, name] : rows)
            if (v == value)
                return QString::fromLatin1(name);
        // A value without a row gets the first row's name, so the default (Auto or System) has to
        // stay first in each table.
        return QString::fromLatin1(rows.front().second);
    }
    std::optional<E> valueOf(const QString &name) const
    {
        // The match is exact, case included: "High" finds no row and gives nullopt, and the caller
        // picks the fallback.
        for (const auto &[v, n] : rows)
            if (name == QLatin1String(n))
                return v;
        return std::nullopt;
    }
};

constexpr NameTable<ShareQuality, 4> kShareQualities{{{{ShareQuality::Auto, "auto"},
                                                         {ShareQuality::High, "high"},
                                                         {ShareQuality::Smooth, "smooth"},
                                                         {ShareQuality::Saver, "saver"}}}};
constexpr NameTable<WatchQuality, 2> kWatchQualities{{{{WatchQuality::Auto, "auto"}, {WatchQuality::Saver, "saver"}}}};
// SettingsController::build compares "light" and "dark" by hand when it reads the theme, so a
// spelling changed here must change there too.
constexpr NameTable<QelThemeMode, 3> kThemeModes{
    {{{QelThemeMode::System, "system"}, {QelThemeMode::Light, "light"}, {QelThemeMode::Dark, "dark"}}}};

// An absent value means "keep", so nothing can be emptied this way; that is why copyWith treats
// the locale, itself optional, separately.
template <typename T> void take(T &field, const std::optional<T> &given)
{
    if (given)
        field = *given;
}

} // namespace

QString shareQualityName(ShareQuality quality)
{
    return kShareQualities.nameOf(quality);
}

QString watchQualityName(WatchQuality quality)
{
    return kWatchQualities.nameOf(quality);
}

std::optional<ShareQuality> shareQualityFromName(const QString &name)
{
    return kShareQualities.valueOf(name);
}

std::optional<WatchQuality> watchQualityFromName(const QString &name)
{
    return kWatchQualities.valueOf(name);
}

QString themeModeName(QelThemeMode mode)
{
    return kThemeModes.nameOf(mode);
}

QString shareQualityLabel(ShareQuality quality, bool chinese)
{
    switch (quality) {
    case ShareQuality::High:
        return localizedPick(chinese, "高清", "HD");
    case ShareQuality::Smooth:
        return localizedPick(chinese, "流畅", "Smooth");
    case ShareQuality::Saver:
        return localizedPick(chinese, "省流量", "Data saver");
    case ShareQuality::Auto:
        // Auto shares the final return with any value outside the enum, so there is always a text.
        // Leaving out a default case lets compilers warn about a quality that was forgotten.
        break;
    }
    return localizedPick(chinese, "自动", "Auto");
}

QString shareQualityLabel(ShareQuality quality)
{
    return shareQualityLabel(quality, appShowsChinese());
}

QString shareQualityDescription(ShareQuality quality, bool chinese)
{
    switch (quality) {
    case ShareQuality::High:
        return localizedPick(chinese, "最高 2K，文字更细腻，需要较好的网络", "Up to 2K for finer text; needs a good network");
    case ShareQuality::Smooth:
        return localizedPick(chinese, "每秒 30 帧，适合播放视频、动画", "30 frames per second, for video and animation");
    case ShareQuality::Saver:
        return localizedPick(chinese, "720P、每秒 5 帧，网络差时使用", "720p at 5 frames per second, for poor networks");
    case ShareQuality::Auto:
        break;
    }
    return localizedPick(chinese, "推荐。1080P，文字清晰，网络差时先降低帧率",
                         "Recommended. 1080p with sharp text; a weak network lowers the frame rate first");
}

QString shareQualityDescription(ShareQuality quality)
{
    return shareQualityDescription(quality, appShowsChinese());
}

// "custom" is accepted without a lookup because its colour comes from customSeed, not from a
// built-in palette.
bool isKnownPalette(const QString &id)
{
    return id == QLatin1String("custom") || QelPalette::byId(id.toStdString());
}

// A new setting needs its own line here, or a change given for it is missing from the copy.
// Example: fontStep 3 applied to the defaults gives step 3 and leaves the rest as it was.
AppSettings AppSettings::copyWith(const Changes &c) const
{
    AppSettings next = *this;
    take(next.themeMode, c.themeMode);
    if (c.clearLocale)
        next.locale.reset();
    else if (c.locale)
        next.locale = c.locale;
    take(next.notify, c.notify);
    take(next.preview, c.preview);
    take(next.sound, c.sound);
    take(next.importantAlerts, c.importantAlerts);
    take(next.background, c.background);
    take(next.fontStep, c.fontStep);
    take(next.shareQuality, c.shareQuality);
    take(next.watchQuality, c.watchQuality);
    take(next.desktopListWidth, c.desktopListWidth);
    take(next.palette, c.palette);
    take(next.customSeed, c.customSeed);
    take(next.bubbleSeed, c.bubbleSeed);
    take(next.highContrast, c.highContrast);
    take(next.pureBlack, c.pureBlack);
    take(next.colorVision, c.colorVision);
    take(next.reduceTransparency, c.reduceTransparency);
    take(next.reduceMotion, c.reduceMotion);
    take(next.boldText, c.boldText);
    take(next.haptics, c.haptics);
    return next;
}

// Motion, bold text and haptics are not passed to the kit, so changing them leaves this result
// equal.
QelAppearance AppSettings::appearance() const
{
    QelAppearanceSettings kit;
    kit.palette = palette;
    kit.customSeed = customSeed;
    kit.bubbleSeed = bubbleSeed;
    kit.highContrast = highContrast;
    kit.pureBlack = pureBlack;
    kit.colorVision = colorVision;
    kit.reduceTransparency = reduceTransparency;
    return kit.appearance();
}

} // namespace velmora
