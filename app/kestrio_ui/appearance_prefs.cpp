/*
 * Reads the appearance settings from QSettings, resolves them to a QelAppearance and writes
 * changes back. Loading replaces missing or unusable values with defaults, and appearance() turns
 * the palette name into a seed colour. Storing compares the wanted appearance with the one the
 * current state resolves to, updates that state and then writes the affected keys. The theme mode
 * has its own store function because QelAppearance does not carry it.
 */
#include "kestrio_ui/appearance_prefs.h"

#include <QSettings>

#include <optional>

namespace velmora {

namespace {

const QString kPalette = QStringLiteral("settings.palette");
const QString kCustomSeed = QStringLiteral("settings.customSeed");
const QString kBubbleSeed = QStringLiteral("settings.bubbleSeed");
const QString kHighContrast = QStringLiteral("settings.highContrast");
const QString kPureBlack = QStringLiteral("settings.pureBlack");
const QString kReduceTransparency = QStringLiteral("settings.reduceTransparency");
const QString kColorVision = QStringLiteral("settings.colorVision");
const QString kTheme = QStringLiteral("settings.theme");

// Text-based stores (ini files) give strings back, so both forms are accepted.
std::optional<QelArgb> readArgb(const QSettings &s, const QString &key)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    qlonglong n = 0;
    // Text is parsed as decimal, so "4283848936" gives 0xFF5658E8 while "0xFF5658E8" is rejected.
    // Bool is excluded below because it would otherwise convert to the colours 0 or 1.
    if (v.typeId() == QMetaType::QString)
        n = v.toString().trimmed().toLongLong(&ok);
    else if (v.canConvert<qlonglong>() && v.typeId() != QMetaType::Bool)
        n = v.toLongLong(&ok);
    // The number is held in 64 bits because an opaque ARGB value exceeds a signed 32-bit integer;
    // anything outside 32 unsigned bits is refused rather than truncated.
    if (!ok || n < 0 || n > 0xFFFFFFFFLL)
        return std::nullopt;
    return QelArgb(n);
}

// Accepts a real bool, or the words true and false in any case with surrounding spaces. Other
// content, such as the number 1 or the text "1", gives nullopt and so the caller's default.
std::optional<bool> readBool(const QSettings &s, const QString &key)
{
    const QVariant v = s.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true"))
            return true;
        if (t == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

QString readText(const QSettings &s, const QString &key)
{
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

QelAppearanceSettings QelAppearanceSettings::load(const QSettings &s)
{
    QelAppearanceSettings out;
    const QString palette = readText(s, kPalette);
    // Only a name that appearance() can resolve is taken over; otherwise the member's initial
    // "indigo" stays.
    if (palette == QLatin1String("custom") || QelPalette::byId(palette.toStdString()))
        out.palette = palette;
    out.customSeed = readArgb(s, kCustomSeed).value_or(kQelDefaultSeed);
    // Zero serves as the mark for no bubble colour, matching the test in appearance().
    out.bubbleSeed = readArgb(s, kBubbleSeed).value_or(0);
    out.highContrast = readBool(s, kHighContrast).value_or(false);
    out.pureBlack = readBool(s, kPureBlack).value_or(false);
    out.reduceTransparency = readBool(s, kReduceTransparency).value_or(false);
    out.colorVision =
        qelColorVisionFromName(readText(s, kColorVision).toStdString()).value_or(QelColorVision::Standard);
    const QString theme = readText(s, kTheme);
    out.themeMode = theme == QLatin1String("light")  ? QelThemeMode::Light
                    : theme == QLatin1String("dark") ? QelThemeMode::Dark
                                                     : QelThemeMode::System;
    return out;
}

QelAppearance QelAppearanceSettings::appearance() const
{
    QelAppearance a;
    if (palette == QLatin1String("custom")) {
        a.seed = customSeed;
    } else {
        // palette is a public field and can hold an id that load never checked, hence the fallback
        // for a null result.
        const QelPalette *p = QelPalette::byId(palette.toStdString());
        a.seed = p ? p->color : kQelDefaultSeed;
    }
    if (bubbleSeed != 0)
        a.bubble = bubbleSeed;
    a.highContrast = highContrast;
    a.pureBlack = pureBlack;
    a.colorVision = colorVision;
    a.reduceTransparency = reduceTransparency;
    return a;
}

void storeAppearanceChange(QSettings &s, QelAppearanceSettings &current, const QelAppearance &next)
{
    // Must be taken before current is touched, since both change flags are measured against it.
    const QelAppearance before = current.appearance();
    const bool seedChanged = next.seed != before.seed;
    const bool restChanged = next.bubble != before.bubble || next.colorVision != before.colorVision ||
                             next.highContrast != before.highContrast || next.pureBlack != before.pureBlack ||
                             next.reduceTransparency != before.reduceTransparency;
    if (seedChanged) {
        // A seed equal to a built-in colour selects that palette: 0xFF07C160 gives "green" and
        // leaves customSeed as it was. 0xFF123456 matches none, so it gives "custom" and replaces
        // customSeed.
        if (const QelPalette *p = QelPalette::forSeed(next.seed)) {
            current.palette = QString::fromUtf8(p->id.data(), qsizetype(p->id.size()));
        } else {
            current.palette = QStringLiteral("custom");
            current.customSeed = next.seed;
        }
    }
    if (restChanged) {
        current.bubbleSeed = next.bubble.value_or(0);
        current.colorVision = next.colorVision;
        current.highContrast = next.highContrast;
        current.pureBlack = next.pureBlack;
        current.reduceTransparency = next.reduceTransparency;
    }
    if (seedChanged) {
        s.setValue(kPalette, current.palette);
        // The custom seed is written only while it is in use. As qlonglong it covers the full
        // unsigned ARGB range and reads back through readArgb.
        if (current.palette == QLatin1String("custom"))
            s.setValue(kCustomSeed, qlonglong(current.customSeed));
    }
    // These five keys are written as a group even if just one of them differs; a change of seed
    // alone leaves them untouched.
    if (restChanged) {
        s.setValue(kBubbleSeed, qlonglong(current.bubbleSeed));
        const auto vision = qelColorVisionName(current.colorVision);
        s.setValue(kColorVision, QString::fromLatin1(vision.data(), qsizetype(vision.size())));
        s.setValue(kHighContrast, current.highContrast);
        s.setValue(kPureBlack, current.pureBlack);
        s.setValue(kReduceTransparency, current.reduceTransparency);
    }
}

void storeThemeMode(QSettings &s, QelAppearanceSettings &current, QelThemeMode mode)
{
    current.themeMode = mode;
    // The words must match those load compares with; there, any text other than "light" and "dark"
    // means System.
    s.setValue(kTheme, mode == QelThemeMode::Light  ? QStringLiteral("light")
                       : mode == QelThemeMode::Dark ? QStringLiteral("dark")
                                                    : QStringLiteral("system"));
}

} // namespace velmora
