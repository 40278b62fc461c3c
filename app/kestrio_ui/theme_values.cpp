#include "kestrio_ui/theme_values.h"

#include "kestrio_ui/theme.h"
#include "kestrio_ui/tokens.h"

#include <QMetaProperty>

#include <cmath>

namespace velmora {

namespace {
QColor colour(QelArgb c)
{
    return QColor::fromRgba(c);
}

QList<QelShadowValue> shadows(const std::vector<QelShadow> &list)
{
    QList<QelShadowValue> out;
    for (const QelShadow &s : list)
        out.append({colour(s.color), s.dx, s.dy, s.blur});
    return out;
}
} // namespace

QList<QelGradientStopValue> QelGradientStopValue::listFrom(const QelGradient &gradient)
{
    QList<QelGradientStopValue> out;
    for (const QelGradientStop &s : gradient.stops)
        out.append({s.position, colour(s.color)});
    return out;
}

QelTokensValue QelTokensValue::from(const QelTokens &t)
{
    QelTokensValue v;
    v.background = colour(t.background);
    v.surface = colour(t.surface);
    v.glass = colour(t.glass);
    v.glassBorder = colour(t.glassBorder);
    v.hairline = colour(t.hairline);
    v.accent = colour(t.accent);
    v.onAccent = colour(t.onAccent);
    v.raised = colour(t.raised);
    v.ink = colour(t.ink);
    v.danger = colour(t.danger);
    v.success = colour(t.success);
    v.warning = colour(t.warning);
    v.inkSecondary = colour(t.inkSecondary);
    v.inkTertiary = colour(t.inkTertiary);
    v.accentSoft = colour(t.accentSoft);
    for (const QelTonePair &p : t.tonePairs)
        v.tonePairs.append({colour(p.first), colour(p.second)});
    v.cardShadow = shadows(t.cardShadow);
    v.overlayShadow = shadows(t.overlayShadow);
    v.solid = t.solid;
    v.dark = t.isDark();
    const bool dark = v.dark;
    v.barGradient = dark ? QList<QColor>{colour(0xD91A1B26), colour(0xC2151620)}
                         : QList<QColor>{colour(0xE8FAFBFF), colour(0xD4F3F5FC)};
    v.railGradient = dark ? QList<QColor>{colour(0xFF191A26), colour(0xFF12131C)}
                          : QList<QColor>{colour(0xFFF9FAFF), colour(0xFFEEF0FA)};
    v.tabBarGradient = dark ? QList<QColor>{colour(0xD6262838), colour(0xC41A1B26)}
                            : QList<QColor>{colour(0xEBFFFFFF), colour(0xD9F4F6FD)};
    v.tabBarBorder = colour(dark ? 0x2EFFFFFF : 0xCCFFFFFF);
    v.menuFill = colour(dark ? 0xF2252634 : 0xF7FFFFFF);
    v.menuShadow = {{colour(0x330B0F22), 0, 6, 24}};
    v.sheetCancelFill = colour(dark ? 0xEB242532 : 0xF2FFFFFF);
    v.segmentTrack = colour(dark ? 0xFF20212C : 0xFFE7E8F1);
    v.segmentThumb = colour(dark ? 0xFF333545 : 0xFFFFFFFF);
    v.toastFill = colour(0xCC1E1F29);
    v.toastBorder = colour(0x28FFFFFF);
    v.toastShadow = {{colour(0x33000000), 0, 8, 24}};
    // The hue circle swept once, ending on the colour it starts with so the sweep closes.
    for (QelArgb c : {0xFFFF4D4D, 0xFFFFA93D, 0xFFFFF14D, 0xFF51E05C, 0xFF4DC9FF, 0xFF5B6CFF, 0xFFB84DFF, 0xFFFF4D4D})
        v.spectrum.append(colour(c));
    return v;
}

QelTextStyleValue QelTextStyleValue::from(const QelTextStyle &s)
{
    return {s.size, s.weight, s.letterSpacing, s.lineHeight > 0 ? s.lineHeight : 1.0, colour(s.color)};
}

QelSchemeValue QelSchemeValue::from(const QelColorScheme &s)
{
    QelSchemeValue v;
    v.primary = colour(s.primary);
    v.onPrimary = colour(s.onPrimary);
    v.primaryContainer = colour(s.primaryContainer);
    v.onPrimaryContainer = colour(s.onPrimaryContainer);
    v.secondary = colour(s.secondary);
    v.onSecondary = colour(s.onSecondary);
    v.secondaryContainer = colour(s.secondaryContainer);
    v.onSecondaryContainer = colour(s.onSecondaryContainer);
    v.error = colour(s.error);
    v.onError = colour(s.onError);
    v.errorContainer = colour(s.errorContainer);
    v.onErrorContainer = colour(s.onErrorContainer);
    v.surface = colour(s.surface);
    v.onSurface = colour(s.onSurface);
    v.onSurfaceVariant = colour(s.onSurfaceVariant);
    v.surfaceContainerLowest = colour(s.surfaceContainerLowest);
    v.surfaceContainerLow = colour(s.surfaceContainerLow);
    v.surfaceContainer = colour(s.surfaceContainer);
    v.surfaceContainerHigh = colour(s.surfaceContainerHigh);
    v.surfaceContainerHighest = colour(s.surfaceContainerHighest);
    v.outline = colour(s.outline);
    v.outlineVariant = colour(s.outlineVariant);
    v.inverseSurface = colour(s.inverseSurface);
    v.onInverseSurface = colour(s.onInverseSurface);
    v.inversePrimary = colour(s.inversePrimary);
    v.shadow = colour(s.shadow);
    v.scrim = colour(s.scrim);
    return v;
}

QelTextThemeValue QelTextThemeValue::from(const QelTextTheme &s)
{
    QelTextThemeValue v;
    v.headlineLarge = QelTextStyleValue::from(s.headlineLarge);
    v.headlineMedium = QelTextStyleValue::from(s.headlineMedium);
    v.headlineSmall = QelTextStyleValue::from(s.headlineSmall);
    v.titleLarge = QelTextStyleValue::from(s.titleLarge);
    v.titleMedium = QelTextStyleValue::from(s.titleMedium);
    v.titleSmall = QelTextStyleValue::from(s.titleSmall);
    v.bodyLarge = QelTextStyleValue::from(s.bodyLarge);
    v.bodyMedium = QelTextStyleValue::from(s.bodyMedium);
    v.bodySmall = QelTextStyleValue::from(s.bodySmall);
    v.labelLarge = QelTextStyleValue::from(s.labelLarge);
    v.labelMedium = QelTextStyleValue::from(s.labelMedium);
    v.labelSmall = QelTextStyleValue::from(s.labelSmall);
    return v;
}

QelComponentsValue QelComponentsValue::from(const QelComponentTheme &s)
{
    QelComponentsValue v;
    v.pageBackground = colour(s.pageBackground);
    v.highlight = colour(s.highlight);
    v.hover = colour(s.hover);
    v.focus = colour(s.focus);
    v.cursor = colour(s.cursor);
    v.selection = colour(s.selection);
    v.appBarHeight = s.appBarHeight;
    v.appBarBackground = colour(s.appBarBackground);
    v.appBarBorder = colour(s.appBarBorder);
    v.appBarBorderWidth = s.appBarBorderWidth;
    v.appBarTitle = QelTextStyleValue::from(s.appBarTitle);
    v.appBarLightIcons = s.appBarLightIcons;
    v.navBarHeight = s.navBarHeight;
    v.navBarBackground = colour(s.navBarBackground);
    v.navIndicator = colour(s.navIndicator);
    v.navLabel = QelTextStyleValue::from(s.navLabel);
    v.railBackground = colour(s.railBackground);
    v.railSelectedIcon = colour(s.railSelectedIcon);
    v.railIcon = colour(s.railIcon);
    v.railIconSize = s.railIconSize;
    v.listIcon = colour(s.listIcon);
    v.listSubtitle = QelTextStyleValue::from(s.listSubtitle);
    v.listTrailing = QelTextStyleValue::from(s.listTrailing);
    v.listInsetH = s.listInsetH;
    v.listInsetV = s.listInsetV;
    v.listLeadingGap = s.listLeadingGap;
    v.listMinLeadingWidth = s.listMinLeadingWidth;
    v.cardFill = colour(s.cardFill);
    v.cardBorder = colour(s.cardBorder);
    v.cardRadius = s.cardRadius;
    v.cardBorderWidth = s.cardBorderWidth;
    v.cardMarginV = s.cardMarginV;
    v.fieldFill = colour(s.fieldFill);
    v.fieldBorder = colour(s.fieldBorder);
    v.fieldFocusedBorder = colour(s.fieldFocusedBorder);
    v.fieldErrorBorder = colour(s.fieldErrorBorder);
    v.fieldFocusedErrorBorder = colour(s.fieldFocusedErrorBorder);
    v.fieldRadius = s.fieldRadius;
    v.fieldInsetH = s.fieldInsetH;
    v.fieldInsetV = s.fieldInsetV;
    v.fieldBorderWidth = s.fieldBorderWidth;
    v.fieldFocusedBorderWidth = s.fieldFocusedBorderWidth;
    v.fieldErrorBorderWidth = s.fieldErrorBorderWidth;
    v.filledButtonHeight = s.filledButtonHeight;
    v.buttonRadius = s.buttonRadius;
    v.outlinedButtonHeight = s.outlinedButtonHeight;
    v.outlinedBorderWidth = s.outlinedBorderWidth;
    v.outlinedBorder = colour(s.outlinedBorder);
    v.filledButtonText = QelTextStyleValue::from(s.filledButtonText);
    v.outlinedButtonText = QelTextStyleValue::from(s.outlinedButtonText);
    v.chipBorder = colour(s.chipBorder);
    v.chipRadius = s.chipRadius;
    v.chipBorderWidth = s.chipBorderWidth;
    v.divider = colour(s.divider);
    v.dividerThickness = s.dividerThickness;
    v.sheetFill = colour(s.sheetFill);
    v.sheetHandle = colour(s.sheetHandle);
    v.sheetRadius = s.sheetRadius;
    v.dialogFill = colour(s.dialogFill);
    v.dialogBorder = colour(s.dialogBorder);
    v.dialogRadius = s.dialogRadius;
    v.dialogBorderWidth = s.dialogBorderWidth;
    v.dialogTitle = QelTextStyleValue::from(s.dialogTitle);
    v.dialogContent = QelTextStyleValue::from(s.dialogContent);
    v.menuFill = colour(s.menuFill);
    v.menuBorder = colour(s.menuBorder);
    v.menuShadow = colour(s.menuShadow);
    v.menuRadius = s.menuRadius;
    v.menuBorderWidth = s.menuBorderWidth;
    v.menuElevation = s.menuElevation;
    v.menuText = QelTextStyleValue::from(s.menuText);
    v.snackRadius = s.snackRadius;
    v.tabIndicator = colour(s.tabIndicator);
    v.tabSelectedLabel = colour(s.tabSelectedLabel);
    v.tabLabel = colour(s.tabLabel);
    v.tabDivider = colour(s.tabDivider);
    v.expansionIcon = colour(s.expansionIcon);
    v.expansionTitle = colour(s.expansionTitle);
    v.tooltipFill = colour(s.tooltipFill);
    v.tooltipRadius = s.tooltipRadius;
    v.tooltipText = QelTextStyleValue::from(s.tooltipText);
    v.pickerFill = colour(s.pickerFill);
    v.pickerBorder = colour(s.pickerBorder);
    v.pickerRadius = s.pickerRadius;
    v.pickerBorderWidth = s.pickerBorderWidth;
    v.sliderTrackHeight = s.sliderTrackHeight;
    v.sliderOverlay = colour(s.sliderOverlay);
    v.badgeFill = colour(s.badgeFill);
    v.badgeText = colour(s.badgeText);
    return v;
}

QVariant qelLerpValue(const QVariant &a, const QVariant &b, double t)
{
    const bool snapToB = std::isnan(t) || t >= 0.5;
    const QMetaType type = a.metaType();
    if (type != b.metaType())
        return snapToB ? b : a;
    switch (type.id()) {
    case QMetaType::QColor:
        return colour(qelcolor::lerp(a.value<QColor>().rgba(), b.value<QColor>().rgba(), t));
    case QMetaType::Double:
        if (std::isnan(t))
            break;
        return a.toDouble() + (b.toDouble() - a.toDouble()) * t;
    case QMetaType::Int:
        if (std::isnan(t))
            break;
        return int(std::lround(a.toInt() + (b.toInt() - a.toInt()) * t));
    default:
        break;
    }
    const QMetaObject *mo = type.metaObject();
    if (mo && type.flags().testFlag(QMetaType::IsGadget)) {
        QVariant out = b;
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            p.writeOnGadget(out.data(), qelLerpValue(p.readOnGadget(a.constData()),
                                                     p.readOnGadget(b.constData()), t));
        }
        return out;
    }
    return snapToB ? b : a;
}

} // namespace velmora
