#pragma once

// Loads the settings once from the preferences store and writes every change back under
// "settings." + the field's name.

#include "core/state/providers.h"
#include "state/settings/app_settings.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class Preferences;

// Every setter changes the state first (watchers redraw at once), then writes its keys in
// order. It answers false when a write failed: the later keys are not written and the state
// keeps the new value.
class SettingsController : public Notifier<AppSettings> {
public:
    AppSettings build(Ref &ref) override;

    bool setThemeMode(QelThemeMode mode);
    // None removes the key: the app follows the system's language again.
    bool setLocale(const std::optional<QString> &locale);
    // Ignores a step outside 0 … 7 and the current one.
    bool setFontStep(int step);
    bool setAlerts(std::optional<bool> notify, std::optional<bool> preview = std::nullopt,
                   std::optional<bool> sound = std::nullopt, std::optional<bool> importantAlerts = std::nullopt);
    struct DisplayOptions {
        std::optional<QelArgb> bubbleSeed{};
        std::optional<bool> highContrast{};
        std::optional<bool> pureBlack{};
        std::optional<QelColorVision> colorVision{};
        std::optional<bool> reduceTransparency{};
        std::optional<bool> reduceMotion{};
        std::optional<bool> boldText{};
        std::optional<bool> haptics{};
    };
    bool setDisplayOptions(const DisplayOptions &options);
    // Ignores an id that is neither "custom" nor a built-in palette.
    bool setPalette(const QString &id);
    // Selects "custom" with that colour.
    bool setCustomSeed(QelArgb colour);
    // Back to the default theme colour and display options; theme mode, language, text size,
    // alerts, qualities and list width stay.
    bool resetAppearance();
    // Ignores a width that is not finite; clamps to 280 … 520; nothing when that is the current one.
    bool setDesktopListWidth(double width);
    bool setQualities(std::optional<ShareQuality> share, std::optional<WatchQuality> watch = std::nullopt);

private:
    struct Write;
    bool apply(const AppSettings::Changes &changes, const std::vector<Write> &writes);

    std::shared_ptr<Preferences> m_preferences;
};

extern const NotifierProvider<SettingsController> settingsProvider;

// The kit's appearance section handed over a new appearance: a seed equal to a built-in
// palette's colour selects that palette, any other seed the custom colour; any change of the
// bubble colour or the four display options writes all five of them.
bool appearanceChangeToSetters(SettingsController &settings, const QelAppearance &next);

// The sharing-quality chooser: its title and the four qualities, the current one selected.
struct ShareQualityChoice {
    ShareQuality value;
    QString label;
    bool selected = false;
};
// Shows the choices and answers the one picked, or none when cancelled.
using ShareQualityAsk =
    std::function<QCoro::Task<std::optional<ShareQuality>>(QString title, std::vector<ShareQualityChoice> choices)>;
// A pick is stored with setQualities; a cancel changes nothing.
QCoro::Task<> pickShareQuality(ProviderContainer &container, ShareQualityAsk ask);

// The numbers the user tapped in message texts, in the order first tapped, kept under
// "chat.dialedNumbers" (at most 300, the oldest dropped first).
class DialedNumbers : public Notifier<QStringList> {
public:
    static constexpr int keep = 300;
    QStringList build(Ref &ref) override;
    // Adds the number once (a mainland mobile number without its +86); false when the
    // write failed.
    bool add(const QString &number);

private:
    std::shared_ptr<Preferences> m_preferences;
};

extern const NotifierProvider<DialedNumbers> dialedNumbersProvider;

// "+86" or "86" before an 11-digit mainland mobile number is dropped; other numbers stay.
QString stripMainlandPrefix(const QString &number);

} // namespace velmora
