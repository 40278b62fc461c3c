/*
 * Turns theme modes, palette ids and the stored locale into the Chinese or English text of the
 * settings pages. One table of built-in palettes feeds both the single label and the choice list,
 * so a palette added there turns up in both. Nothing is remembered between calls: the caller
 * passes the language each time.
 */
#include "state/settings/settings_labels.h"

#include "l10n/localized_pick.h"

namespace velmora {

namespace {

struct PaletteName {
    const char *id;
    const char *zh;
    const char *en;
};
// The order here is the order of the choices. Ids are read as Latin-1, so they have to stay plain
// ASCII.
constexpr PaletteName kPaletteNames[] = {
    {"indigo", "靛紫", "Indigo"}, {"green", "清新绿", "Green"},  {"ocean", "海蓝", "Ocean"},
    {"teal", "青碧", "Teal"},     {"violet", "紫罗兰", "Violet"}, {"rose", "玫瑰", "Rose"},
    {"orange", "暖橙", "Orange"}, {"graphite", "石墨", "Graphite"},
};

} // namespace

QString themeModeLabel(QelThemeMode mode, bool chinese)
{
    switch (mode) {
    case QelThemeMode::Light:
        return localizedPick(chinese, "浅色", "Light");
    case QelThemeMode::Dark:
        return localizedPick(chinese, "深色", "Dark");
    case QelThemeMode::System:
        break;
    }
    return localizedPick(chinese, "跟随系统", "System");
}

QString paletteLabel(const QString &id, bool chinese)
{
    for (const PaletteName &p : kPaletteNames) {
        if (id == QLatin1String(p.id))
            return localizedPick(chinese, p.zh, p.en);
    }
    // paletteNames relies on this fall-through to label its own last entry.
    return localizedPick(chinese, "自定义", "Custom");
}

QString appearanceSummary(const AppSettings &settings, bool chinese)
{
    return themeModeLabel(settings.themeMode, chinese) + QStringLiteral(" · ") + paletteLabel(settings.palette, chinese);
}

ChoiceList paletteNames(bool chinese)
{
    ChoiceList names;
    for (const PaletteName &p : kPaletteNames)
        names.append(makeChoice(QString::fromLatin1(p.id), localizedPick(chinese, p.zh, p.en)));
    names.append(makeChoice(QStringLiteral("custom"), paletteLabel(QStringLiteral("custom"), chinese)));
    return names;
}

std::vector<LanguageOption> languageOptions(bool chinese)
{
    return {{QString(), localizedPick(chinese, "跟随系统", "System")},
            {QStringLiteral("zh"), QStringLiteral("中文")},
            {QStringLiteral("en"), QStringLiteral("English")}};
}

QString languageChoice(const AppSettings &settings)
{
    // The empty string equals the code of the first entry in languageOptions, so that entry is the
    // one selected.
    return settings.locale.value_or(QString());
}

} // namespace velmora
