/*
 * Loads the settings from the device's preferences into one AppSettings state and saves each
 * change back under its own key. The setters check their input, then hand apply both the state
 * change and the matching writes; apply publishes the state first and stores second, so the
 * returned bool speaks of storage only. build has to run before any setter, since it fetches the
 * preferences they write to. appearanceChangeToSetters and pickShareQuality go through the same
 * setters, from the kit's appearance and from a choice list. DialedNumbers is a separate notifier
 * that keeps a list of numbers in the same preferences.
 */
#include "state/settings/settings_controller.h"

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "l10n/locale_rules.h"
#include "l10n/localized_pick.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <variant>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "velmora.state")

const QString kTheme = QStringLiteral("settings.theme");
// A renamed key makes build miss the value saved under the old name and use the default instead.
const QString kLocale = QStringLiteral("settings.locale");
const QString kNotify = QStringLiteral("settings.notify");
const QString kPreview = QStringLiteral("settings.preview");
const QString kSound = QStringLiteral("settings.sound");
const QString kImportantAlerts = QStringLiteral("settings.importantAlerts");
const QString kBackground = QStringLiteral("settings.background");
const QString kFontStep = QStringLiteral("settings.fontStep");
const QString kShareQuality = QStringLiteral("settings.shareQuality");
const QString kWatchQuality = QStringLiteral("settings.watchQuality");
const QString kListWidth = QStringLiteral("settings.desktopListWidth");
const QString kPalette = QStringLiteral("settings.palette");
const QString kCustomSeed = QStringLiteral("settings.customSeed");
const QString kBubbleSeed = QStringLiteral("settings.bubbleSeed");
const QString kHighContrast = QStringLiteral("settings.highContrast");
const QString kPureBlack = QStringLiteral("settings.pureBlack");
const QString kColorVision = QStringLiteral("settings.colorVision");
const QString kReduceTransparency = QStringLiteral("settings.reduceTransparency");
const QString kReduceMotion = QStringLiteral("settings.reduceMotion");
const QString kBoldText = QStringLiteral("settings.boldText");
const QString kHaptics = QStringLiteral("settings.haptics");
const QString kDialedNumbers = QStringLiteral("chat.dialedNumbers");

// Stands for "delete the key" in a Write, after which build finds nothing there and uses the
// default.
struct Remove {};

// The range is checked before narrowing, so a stored number that is negative or too large counts
// as not set instead of wrapping into some other colour.
std::optional<QelArgb> argbAt(const Preferences &prefs, const QString &key)
{
    const std::optional<qint64> n = prefs.integer(key);
    if (!n || *n < 0 || *n > qint64(std::numeric_limits<QelArgb>::max()))
        return std::nullopt;
    return QelArgb(*n);
}

// A string_view need not end in a null character, so the length is passed along with the pointer.
QString colorVisionName(QelColorVision v)
{
    const std::string_view name = qelColorVisionName(v);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace

// One pending change to storage. The type held in the variant decides which Preferences call apply
// makes.
struct SettingsController::Write {
    QString key;
    std::variant<Remove, QString, qint64, bool, double> value;
};

// Starts from the defaults and replaces only what storage holds in usable form, so an absent or
// unreadable entry never stops the load. Numbers out of range are treated in two ways: a font step
// of 9 is ignored and leaves 1, while a list width of 900 is pulled in to 520.
AppSettings SettingsController::build(Ref &ref)
{
    // Kept for apply, which writes through it later.
    m_preferences = ref.read(preferencesProvider);
    const Preferences &p = *m_preferences;
    AppSettings s;
    const QString theme = p.string(kTheme).value_or(QString());
    // "system", an unknown name and no entry at all end in the same place: follow the system.
    s.themeMode = theme == QLatin1String("light")  ? QelThemeMode::Light
                  : theme == QLatin1String("dark") ? QelThemeMode::Dark
                                                   : QelThemeMode::System;
    // A blank entry counts as none, as in setLocale. Both pass the text through languageCodeOf, so
    // the loaded and the chosen locale have the same form.
    if (const std::optional<QString> locale = p.string(kLocale); locale && !locale->trimmed().isEmpty())
        s.locale = languageCodeOf(*locale);
    s.notify = p.boolean(kNotify).value_or(s.notify);
    s.preview = p.boolean(kPreview).value_or(s.preview);
    s.sound = p.boolean(kSound).value_or(s.sound);
    s.importantAlerts = p.boolean(kImportantAlerts).value_or(s.importantAlerts);
    s.background = p.boolean(kBackground).value_or(s.background);
    // The limits are tested on the 64-bit value: 4294967299 cut down to a 32-bit int would be 3
    // and look valid.
    if (const std::optional<qint64> step = p.integer(kFontStep);
        step && *step >= AppSettings::minFontStep && *step <= AppSettings::maxFontStep)
        s.fontStep = int(*step);
    if (const std::optional<QString> q = p.string(kShareQuality))
        s.shareQuality = shareQualityFromName(*q).value_or(ShareQuality::Auto);
    if (const std::optional<QString> q = p.string(kWatchQuality))
        s.watchQuality = watchQualityFromName(*q).value_or(WatchQuality::Auto);
    // std::clamp cannot repair NaN, because NaN compares false with both limits and would come
    // back unchanged.
    if (const std::optional<double> width = p.real(kListWidth); width && std::isfinite(*width))
        s.desktopListWidth = std::clamp(*width, AppSettings::minListWidth, AppSettings::maxListWidth);
    if (const std::optional<QString> palette = p.string(kPalette); palette && isKnownPalette(*palette))
        s.palette = *palette;
    s.customSeed = argbAt(p, kCustomSeed).value_or(s.customSeed);
    s.bubbleSeed = argbAt(p, kBubbleSeed).value_or(s.bubbleSeed);
    s.highContrast = p.boolean(kHighContrast).value_or(s.highContrast);
    s.pureBlack = p.boolean(kPureBlack).value_or(s.pureBlack);
    if (const std::optional<QString> v = p.string(kColorVision))
        s.colorVision = qelColorVisionFromName(v->toStdString()).value_or(QelColorVision::Standard);
    s.reduceTransparency = p.boolean(kReduceTransparency).value_or(s.reduceTransparency);
    s.reduceMotion = p.boolean(kReduceMotion).value_or(s.reduceMotion);
    s.boldText = p.boolean(kBoldText).value_or(s.boldText);
    s.haptics = p.boolean(kHaptics).value_or(s.haptics);
    return s;
}

// The new state is visible at once and is not rolled back when storing fails. Writes run in the
// order given and stop at the first failure: earlier ones stay stored, later ones are not tried,
// and the result is false. With no writes the result is true.
bool SettingsController::apply(const AppSettings::Changes &changes, const std::vector<Write> &writes)
{
    setState(state().copyWith(changes));
    for (const Write &w : writes) {
        Preferences &p = *m_preferences;
        const bool ok = std::visit(
            [&](const auto &v) {
                using V = std::decay_t<decltype(v)>;
                // v arrives as a const reference, hence the decay before comparing types. The last
                // branch takes whatever is left, now only double, so a new type in Write needs a
                // branch above it.
                if constexpr (std::is_same_v<V, Remove>)
                    return p.remove(w.key);
                else if constexpr (std::is_same_v<V, QString>)
                    return p.setString(w.key, v);
                else if constexpr (std::is_same_v<V, qint64>)
                    return p.setInteger(w.key, v);
                else if constexpr (std::is_same_v<V, bool>)
                    return p.setBoolean(w.key, v);
                else
                    return p.setReal(w.key, v);
            },
            w.value);
        if (!ok) {
            qCWarning(lcSettings).noquote() << "Settings not saved:" << w.key;
            return false;
        }
    }
    return true;
}

bool SettingsController::setThemeMode(QelThemeMode mode)
{
    return apply({.themeMode = mode}, {{kTheme, themeModeName(mode)}});
}

// No locale and a blank one both mean "follow the system": the key is removed, not stored empty.
// Otherwise state and storage get the same code.
bool SettingsController::setLocale(const std::optional<QString> &locale)
{
    if (!locale || locale->trimmed().isEmpty())
        return apply({.clearLocale = true}, {{kLocale, Remove{}}});
    const QString code = languageCodeOf(*locale);
    return apply({.locale = code}, {{kLocale, code}});
}

// A step outside 0 to 7, or the one already set, changes nothing and returns true, because false
// is kept for a failed save.
bool SettingsController::setFontStep(int step)
{
    if (step < AppSettings::minFontStep || step > AppSettings::maxFontStep || step == state().fontStep)
        return true;
    return apply({.fontStep = step}, {{kFontStep, qint64(step)}});
}

// An option left out is neither changed nor written, so one switch can be set without touching the
// others. The Changes and the writes must name the same options, or the state would differ from
// what the next build loads.
bool SettingsController::setAlerts(std::optional<bool> notify, std::optional<bool> preview,
                                   std::optional<bool> sound, std::optional<bool> importantAlerts)
{
    std::vector<Write> writes;
    if (notify)
        writes.push_back({kNotify, *notify});
    if (preview)
        writes.push_back({kPreview, *preview});
    if (sound)
        writes.push_back({kSound, *sound});
    if (importantAlerts)
        writes.push_back({kImportantAlerts, *importantAlerts});
    return apply({.notify = notify, .preview = preview, .sound = sound, .importantAlerts = importantAlerts},
                 writes);
}

bool SettingsController::setDisplayOptions(const DisplayOptions &o)
{
    std::vector<Write> writes;
    // Zero is a real value here and is stored, making the bubbles follow the theme colour; only an
    // absent seed leaves the old one in place.
    if (o.bubbleSeed)
        writes.push_back({kBubbleSeed, qint64(*o.bubbleSeed)});
    if (o.pureBlack)
        writes.push_back({kPureBlack, *o.pureBlack});
    if (o.highContrast)
        writes.push_back({kHighContrast, *o.highContrast});
    if (o.colorVision)
        writes.push_back({kColorVision, colorVisionName(*o.colorVision)});
    if (o.reduceTransparency)
        writes.push_back({kReduceTransparency, *o.reduceTransparency});
    if (o.reduceMotion)
        writes.push_back({kReduceMotion, *o.reduceMotion});
    if (o.boldText)
        writes.push_back({kBoldText, *o.boldText});
    if (o.haptics)
        writes.push_back({kHaptics, *o.haptics});
    return apply({.bubbleSeed = o.bubbleSeed,
                  .highContrast = o.highContrast,
                  .pureBlack = o.pureBlack,
                  .colorVision = o.colorVision,
                  .reduceTransparency = o.reduceTransparency,
                  .reduceMotion = o.reduceMotion,
                  .boldText = o.boldText,
                  .haptics = o.haptics},
                 writes);
}

// An unknown id is ignored and reported as true. The custom seed is not touched, so a later switch
// to "custom" finds the colour last chosen.
bool SettingsController::setPalette(const QString &id)
{
    if (!isKnownPalette(id))
        return true;
    return apply({.palette = id}, {{kPalette, id}});
}

// The palette moves to "custom" together with the seed, since the seed has no effect while a
// built-in palette is selected.
bool SettingsController::setCustomSeed(QelArgb colour)
{
    const QString custom = QStringLiteral("custom");
    return apply({.palette = custom, .customSeed = colour}, {{kPalette, custom}, {kCustomSeed, qint64(colour)}});
}

// Covers the palette, colours, display options, motion, bold text and haptics; theme mode, locale,
// font step, alerts, list width and qualities stay. Keys are removed instead of being written with
// defaults, so the next build takes the AppSettings values. A field added to one of the two lists
// below belongs in the other as well.
bool SettingsController::resetAppearance()
{
    const AppSettings d;
    std::vector<Write> writes;
    for (const QString &key : {kPalette, kCustomSeed, kBubbleSeed, kHighContrast, kPureBlack, kColorVision,
                               kReduceTransparency, kReduceMotion, kBoldText, kHaptics})
        writes.push_back({key, Remove{}});
    return apply({.palette = d.palette,
                  .customSeed = d.customSeed,
                  .bubbleSeed = d.bubbleSeed,
                  .highContrast = d.highContrast,
                  .pureBlack = d.pureBlack,
                  .colorVision = d.colorVision,
                  .reduceTransparency = d.reduceTransparency,
                  .reduceMotion = d.reduceMotion,
                  .boldText = d.boldText,
                  .haptics = d.haptics},
                 writes);
}

// The comparison comes after clamping: at 520, a request for 600 becomes 520 and causes neither a
// state change nor a write. A width that is not finite is ignored.
bool SettingsController::setDesktopListWidth(double width)
{
    if (!std::isfinite(width))
        return true;
    const double clamped = std::clamp(width, AppSettings::minListWidth, AppSettings::maxListWidth);
    if (clamped == state().desktopListWidth)
        return true;
    return apply({.desktopListWidth = clamped}, {{kListWidth, clamped}});
}

// Stores the names that build looks up again, not the enum numbers, so reordering the enums does
// not change what saved settings mean.
bool SettingsController::setQualities(std::optional<ShareQuality> share, std::optional<WatchQuality> watch)
{
    std::vector<Write> writes;
    if (share)
        writes.push_back({kShareQuality, shareQualityName(*share)});
    if (watch)
        writes.push_back({kWatchQuality, watchQualityName(*watch)});
    return apply({.shareQuality = share, .watchQuality = watch}, writes);
}

const NotifierProvider<SettingsController> settingsProvider{"settingsProvider"};

// Works out which setters a changed appearance needs. An appearance carries a seed but no palette
// id, so the seed is looked up: a colour equal to a built-in palette's selects that palette, any
// other becomes the custom seed.
bool appearanceChangeToSetters(SettingsController &settings, const QelAppearance &next)
{
    const QelAppearance current = settings.state().appearance();
    bool ok = true;
    if (next.seed != current.seed) {
        if (const QelPalette *palette = QelPalette::forSeed(next.seed))
            ok = settings.setPalette(QString::fromLatin1(palette->id.data(), qsizetype(palette->id.size())));
        else
            ok = settings.setCustomSeed(next.seed);
    }
    // With these five equal, only the seed can have caused a call, and its result is returned. If
    // one differs, all five are written.
    if (next.bubble == current.bubble && next.colorVision == current.colorVision &&
        next.highContrast == current.highContrast && next.pureBlack == current.pureBlack &&
        next.reduceTransparency == current.reduceTransparency)
        return ok;
    // setDisplayOptions stands left of && so that it runs even when saving the seed failed; the
    // result is true only if both succeeded. An appearance without a bubble colour is stored as 0.
    return settings.setDisplayOptions({.bubbleSeed = next.bubble.value_or(0),
                                       .highContrast = next.highContrast,
                                       .pureBlack = next.pureBlack,
                                       .colorVision = next.colorVision,
                                       .reduceTransparency = next.reduceTransparency}) &&
           ok;
}

// Offers the four qualities with the current one marked and waits for the answer. The container is
// used again after the wait, so it must outlive the question. No answer leaves the setting alone.
QCoro::Task<> pickShareQuality(ProviderContainer &container, ShareQualityAsk ask)
{
    const ShareQuality current = container.read(settingsProvider).shareQuality;
    std::vector<ShareQualityChoice> choices;
    for (ShareQuality q : {ShareQuality::Auto, ShareQuality::High, ShareQuality::Smooth, ShareQuality::Saver})
        choices.push_back({q, shareQualityLabel(q), q == current});
    ProviderContainer *target = &container;
    const std::optional<ShareQuality> picked =
        co_await ask(localizedPick("共享画质", "Sharing quality"), std::move(choices));
    if (picked)
        target->notifier(settingsProvider)->setQualities(*picked);
}

// Drops repeats from the stored list and keeps each number's first position: A, B, A loads as A,
// B. The cleaned list is not written back here.
QStringList DialedNumbers::build(Ref &ref)
{
    m_preferences = ref.read(preferencesProvider);
    QStringList numbers;
    for (const QString &n : m_preferences->stringList(kDialedNumbers).value_or(QStringList()))
        if (!numbers.contains(n))
            numbers.append(n);
    return numbers;
}

// Numbers are compared without the mainland prefix, so +8613000000000 and 13000000000 are one
// entry. A number already listed keeps its place and is not moved to the end.
bool DialedNumbers::add(const QString &number)
{
    const QString normal = stripMainlandPrefix(number);
    if (state().contains(normal))
        return true;
    QStringList next = state();
    next.append(normal);
    // New numbers go to the end, so the oldest are at the front: one entry over the limit gives
    // mid(1), which drops the first.
    if (next.size() > keep)
        next = next.mid(next.size() - keep);
    // As in apply, the list is published before it is saved and stays in place if saving fails.
    setState(next);
    if (m_preferences->setStringList(kDialedNumbers, next))
        return true;
    qCWarning(lcSettings).noquote() << "Settings not saved:" << kDialedNumbers;
    return false;
}

const NotifierProvider<DialedNumbers> dialedNumbersProvider{"dialedNumbersProvider"};

// Removes 86 or +86 only when exactly eleven digits starting with 1 follow; anything else is
// returned unchanged. Example: 8613000000000 gives 13000000000, but +861012345678 has ten digits
// after the prefix and stays as it is. Spaces or dashes also prevent a match.
QString stripMainlandPrefix(const QString &number)
{
    static const QRegularExpression mainland(QStringLiteral("^\\+?86(1[0-9]{10})$"));
    const QRegularExpressionMatch m = mainland.match(number);
    return m.hasMatch() ? m.captured(1) : number;
}

} // namespace velmora
