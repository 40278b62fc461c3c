#pragma once

// What QML reads of a theme, as typed value types: a misspelt token is a qmllint error, not a
// silent undefined. Each mirrors a C++ value of the theme with colours as QColor.

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct QelTokens;
struct QelColorScheme;
struct QelTextStyle;
struct QelTextTheme;
struct QelComponentTheme;
struct QelGradient;

struct QelTonePairValue {
    Q_GADGET
    QML_VALUE_TYPE(qelTonePair)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor foreground MEMBER foreground)
public:
    QColor background;
    QColor foreground;
    bool operator==(const QelTonePairValue &) const = default;
};

struct QelShadowValue {
    Q_GADGET
    QML_VALUE_TYPE(qelShadow)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(double dx MEMBER dx)
    Q_PROPERTY(double dy MEMBER dy)
    Q_PROPERTY(double blur MEMBER blur)
public:
    QColor color;
    double dx = 0;
    double dy = 0;
    double blur = 0;
    bool operator==(const QelShadowValue &) const = default;
};

struct QelGradientStopValue {
    Q_GADGET
    QML_VALUE_TYPE(qelGradientStop)
    Q_PROPERTY(double position MEMBER position)
    Q_PROPERTY(QColor color MEMBER color)
public:
    double position = 0;
    QColor color;
    bool operator==(const QelGradientStopValue &) const = default;
    static QList<QelGradientStopValue> listFrom(const QelGradient &gradient);
};

// The kit's design tokens.
struct QelTokensValue {
    Q_GADGET
    QML_VALUE_TYPE(qelTokens)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor glass MEMBER glass)
    Q_PROPERTY(QColor glassBorder MEMBER glassBorder)
    Q_PROPERTY(QColor hairline MEMBER hairline)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor onAccent MEMBER onAccent)
    Q_PROPERTY(QColor raised MEMBER raised)
    Q_PROPERTY(QColor ink MEMBER ink)
    Q_PROPERTY(QColor danger MEMBER danger)
    Q_PROPERTY(QColor success MEMBER success)
    Q_PROPERTY(QColor warning MEMBER warning)
    Q_PROPERTY(QColor inkSecondary MEMBER inkSecondary)
    Q_PROPERTY(QColor inkTertiary MEMBER inkTertiary)
    Q_PROPERTY(QColor accentSoft MEMBER accentSoft)
    Q_PROPERTY(QList<velmora::QelTonePairValue> tonePairs MEMBER tonePairs)
    Q_PROPERTY(QList<velmora::QelShadowValue> cardShadow MEMBER cardShadow)
    Q_PROPERTY(QList<velmora::QelShadowValue> overlayShadow MEMBER overlayShadow)
    Q_PROPERTY(bool solid MEMBER solid)
    // The luminance of `background` is below 0.1.
    Q_PROPERTY(bool dark MEMBER dark)
    // The fixed fills of the kit's own chrome, one set for light and one for dark: the app bar's
    // glass (top to bottom), the side rail and the floating tab bar (top to bottom, and the tab
    // bar's rim), menus, the action sheet's cancel panel, the segmented control, the toast (one
    // set for both), and the spectrum that stands for "a colour of your own".
    Q_PROPERTY(QList<QColor> barGradient MEMBER barGradient)
    Q_PROPERTY(QList<QColor> railGradient MEMBER railGradient)
    Q_PROPERTY(QList<QColor> tabBarGradient MEMBER tabBarGradient)
    Q_PROPERTY(QColor tabBarBorder MEMBER tabBarBorder)
    Q_PROPERTY(QColor menuFill MEMBER menuFill)
    Q_PROPERTY(QList<velmora::QelShadowValue> menuShadow MEMBER menuShadow)
    Q_PROPERTY(QColor sheetCancelFill MEMBER sheetCancelFill)
    Q_PROPERTY(QColor segmentTrack MEMBER segmentTrack)
    Q_PROPERTY(QColor segmentThumb MEMBER segmentThumb)
    Q_PROPERTY(QColor toastFill MEMBER toastFill)
    Q_PROPERTY(QColor toastBorder MEMBER toastBorder)
    Q_PROPERTY(QList<velmora::QelShadowValue> toastShadow MEMBER toastShadow)
    Q_PROPERTY(QList<QColor> spectrum MEMBER spectrum)
public:
    QColor background, surface, glass, glassBorder, hairline, accent, onAccent, raised, ink, danger, success,
        warning, inkSecondary, inkTertiary, accentSoft;
    QList<QelTonePairValue> tonePairs;
    QList<QelShadowValue> cardShadow;
    QList<QelShadowValue> overlayShadow;
    bool solid = false;
    bool dark = false;
    QList<QColor> barGradient, railGradient, tabBarGradient;
    QColor tabBarBorder;
    QColor menuFill;
    QList<QelShadowValue> menuShadow;
    QColor sheetCancelFill, segmentTrack, segmentThumb, toastFill, toastBorder;
    QList<QelShadowValue> toastShadow;
    QList<QColor> spectrum;
    bool operator==(const QelTokensValue &) const = default;
    static QelTokensValue from(const QelTokens &tokens);
};

struct QelTextStyleValue {
    Q_GADGET
    QML_VALUE_TYPE(qelTextStyle)
    Q_PROPERTY(double size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing)
    // A multiple of the font's height; 1 when the style keeps the font's own.
    Q_PROPERTY(double lineHeight MEMBER lineHeight)
    Q_PROPERTY(QColor color MEMBER color)
public:
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 1;
    QColor color;
    bool operator==(const QelTextStyleValue &) const = default;
    static QelTextStyleValue from(const QelTextStyle &style);
};

// The colour roles of the toolkit theme.
struct QelSchemeValue {
    Q_GADGET
    QML_VALUE_TYPE(qelScheme)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor scrim MEMBER scrim)
public:
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor shadow;
    QColor scrim;
    bool operator==(const QelSchemeValue &) const = default;
    static QelSchemeValue from(const QelColorScheme &scheme);
};
// The text styles of the toolkit theme.
struct QelTextThemeValue {
    Q_GADGET
    QML_VALUE_TYPE(qelTextTheme)
    Q_PROPERTY(velmora::QelTextStyleValue headlineLarge MEMBER headlineLarge)
    Q_PROPERTY(velmora::QelTextStyleValue headlineMedium MEMBER headlineMedium)
    Q_PROPERTY(velmora::QelTextStyleValue headlineSmall MEMBER headlineSmall)
    Q_PROPERTY(velmora::QelTextStyleValue titleLarge MEMBER titleLarge)
    Q_PROPERTY(velmora::QelTextStyleValue titleMedium MEMBER titleMedium)
    Q_PROPERTY(velmora::QelTextStyleValue titleSmall MEMBER titleSmall)
    Q_PROPERTY(velmora::QelTextStyleValue bodyLarge MEMBER bodyLarge)
    Q_PROPERTY(velmora::QelTextStyleValue bodyMedium MEMBER bodyMedium)
    Q_PROPERTY(velmora::QelTextStyleValue bodySmall MEMBER bodySmall)
    Q_PROPERTY(velmora::QelTextStyleValue labelLarge MEMBER labelLarge)
    Q_PROPERTY(velmora::QelTextStyleValue labelMedium MEMBER labelMedium)
    Q_PROPERTY(velmora::QelTextStyleValue labelSmall MEMBER labelSmall)
public:
    QelTextStyleValue headlineLarge;
    QelTextStyleValue headlineMedium;
    QelTextStyleValue headlineSmall;
    QelTextStyleValue titleLarge;
    QelTextStyleValue titleMedium;
    QelTextStyleValue titleSmall;
    QelTextStyleValue bodyLarge;
    QelTextStyleValue bodyMedium;
    QelTextStyleValue bodySmall;
    QelTextStyleValue labelLarge;
    QelTextStyleValue labelMedium;
    QelTextStyleValue labelSmall;
    bool operator==(const QelTextThemeValue &) const = default;
    static QelTextThemeValue from(const QelTextTheme &text);
};
// Settings of the toolkit controls; radii marked continuous go to the continuous shape.
struct QelComponentsValue {
    Q_GADGET
    QML_VALUE_TYPE(qelComponents)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground)
    Q_PROPERTY(QColor highlight MEMBER highlight)
    Q_PROPERTY(QColor hover MEMBER hover)
    Q_PROPERTY(QColor focus MEMBER focus)
    Q_PROPERTY(QColor cursor MEMBER cursor)
    Q_PROPERTY(QColor selection MEMBER selection)
    Q_PROPERTY(double appBarHeight MEMBER appBarHeight)
    Q_PROPERTY(QColor appBarBackground MEMBER appBarBackground)
    Q_PROPERTY(QColor appBarBorder MEMBER appBarBorder)
    Q_PROPERTY(double appBarBorderWidth MEMBER appBarBorderWidth)
    Q_PROPERTY(velmora::QelTextStyleValue appBarTitle MEMBER appBarTitle)
    Q_PROPERTY(bool appBarLightIcons MEMBER appBarLightIcons)
    Q_PROPERTY(double navBarHeight MEMBER navBarHeight)
    Q_PROPERTY(QColor navBarBackground MEMBER navBarBackground)
    Q_PROPERTY(QColor navIndicator MEMBER navIndicator)
    Q_PROPERTY(velmora::QelTextStyleValue navLabel MEMBER navLabel)
    Q_PROPERTY(QColor railBackground MEMBER railBackground)
    Q_PROPERTY(QColor railSelectedIcon MEMBER railSelectedIcon)
    Q_PROPERTY(QColor railIcon MEMBER railIcon)
    Q_PROPERTY(double railIconSize MEMBER railIconSize)
    Q_PROPERTY(QColor listIcon MEMBER listIcon)
    Q_PROPERTY(velmora::QelTextStyleValue listSubtitle MEMBER listSubtitle)
    Q_PROPERTY(velmora::QelTextStyleValue listTrailing MEMBER listTrailing)
    Q_PROPERTY(double listInsetH MEMBER listInsetH)
    Q_PROPERTY(double listInsetV MEMBER listInsetV)
    Q_PROPERTY(double listLeadingGap MEMBER listLeadingGap)
    Q_PROPERTY(double listMinLeadingWidth MEMBER listMinLeadingWidth)
    Q_PROPERTY(QColor cardFill MEMBER cardFill)
    Q_PROPERTY(QColor cardBorder MEMBER cardBorder)
    Q_PROPERTY(double cardRadius MEMBER cardRadius)
    Q_PROPERTY(double cardBorderWidth MEMBER cardBorderWidth)
    Q_PROPERTY(double cardMarginV MEMBER cardMarginV)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill)
    Q_PROPERTY(QColor fieldBorder MEMBER fieldBorder)
    Q_PROPERTY(QColor fieldFocusedBorder MEMBER fieldFocusedBorder)
    Q_PROPERTY(QColor fieldErrorBorder MEMBER fieldErrorBorder)
    Q_PROPERTY(QColor fieldFocusedErrorBorder MEMBER fieldFocusedErrorBorder)
    Q_PROPERTY(double fieldRadius MEMBER fieldRadius)
    Q_PROPERTY(double fieldInsetH MEMBER fieldInsetH)
    Q_PROPERTY(double fieldInsetV MEMBER fieldInsetV)
    Q_PROPERTY(double fieldBorderWidth MEMBER fieldBorderWidth)
    Q_PROPERTY(double fieldFocusedBorderWidth MEMBER fieldFocusedBorderWidth)
    Q_PROPERTY(double fieldErrorBorderWidth MEMBER fieldErrorBorderWidth)
    Q_PROPERTY(double filledButtonHeight MEMBER filledButtonHeight)
    Q_PROPERTY(double buttonRadius MEMBER buttonRadius)
    Q_PROPERTY(double outlinedButtonHeight MEMBER outlinedButtonHeight)
    Q_PROPERTY(double outlinedBorderWidth MEMBER outlinedBorderWidth)
    Q_PROPERTY(QColor outlinedBorder MEMBER outlinedBorder)
    Q_PROPERTY(velmora::QelTextStyleValue filledButtonText MEMBER filledButtonText)
    Q_PROPERTY(velmora::QelTextStyleValue outlinedButtonText MEMBER outlinedButtonText)
    Q_PROPERTY(QColor chipBorder MEMBER chipBorder)
    Q_PROPERTY(double chipRadius MEMBER chipRadius)
    Q_PROPERTY(double chipBorderWidth MEMBER chipBorderWidth)
    Q_PROPERTY(QColor divider MEMBER divider)
    Q_PROPERTY(double dividerThickness MEMBER dividerThickness)
    Q_PROPERTY(QColor sheetFill MEMBER sheetFill)
    Q_PROPERTY(QColor sheetHandle MEMBER sheetHandle)
    Q_PROPERTY(double sheetRadius MEMBER sheetRadius)
    Q_PROPERTY(QColor dialogFill MEMBER dialogFill)
    Q_PROPERTY(QColor dialogBorder MEMBER dialogBorder)
    Q_PROPERTY(double dialogRadius MEMBER dialogRadius)
    Q_PROPERTY(double dialogBorderWidth MEMBER dialogBorderWidth)
    Q_PROPERTY(velmora::QelTextStyleValue dialogTitle MEMBER dialogTitle)
    Q_PROPERTY(velmora::QelTextStyleValue dialogContent MEMBER dialogContent)
    Q_PROPERTY(QColor menuFill MEMBER menuFill)
    Q_PROPERTY(QColor menuBorder MEMBER menuBorder)
    Q_PROPERTY(QColor menuShadow MEMBER menuShadow)
    Q_PROPERTY(double menuRadius MEMBER menuRadius)
    Q_PROPERTY(double menuBorderWidth MEMBER menuBorderWidth)
    Q_PROPERTY(double menuElevation MEMBER menuElevation)
    Q_PROPERTY(velmora::QelTextStyleValue menuText MEMBER menuText)
    Q_PROPERTY(double snackRadius MEMBER snackRadius)
    Q_PROPERTY(QColor tabIndicator MEMBER tabIndicator)
    Q_PROPERTY(QColor tabSelectedLabel MEMBER tabSelectedLabel)
    Q_PROPERTY(QColor tabLabel MEMBER tabLabel)
    Q_PROPERTY(QColor tabDivider MEMBER tabDivider)
    Q_PROPERTY(QColor expansionIcon MEMBER expansionIcon)
    Q_PROPERTY(QColor expansionTitle MEMBER expansionTitle)
    Q_PROPERTY(QColor tooltipFill MEMBER tooltipFill)
    Q_PROPERTY(double tooltipRadius MEMBER tooltipRadius)
    Q_PROPERTY(velmora::QelTextStyleValue tooltipText MEMBER tooltipText)
    Q_PROPERTY(QColor pickerFill MEMBER pickerFill)
    Q_PROPERTY(QColor pickerBorder MEMBER pickerBorder)
    Q_PROPERTY(double pickerRadius MEMBER pickerRadius)
    Q_PROPERTY(double pickerBorderWidth MEMBER pickerBorderWidth)
    Q_PROPERTY(double sliderTrackHeight MEMBER sliderTrackHeight)
    Q_PROPERTY(QColor sliderOverlay MEMBER sliderOverlay)
    Q_PROPERTY(QColor badgeFill MEMBER badgeFill)
    Q_PROPERTY(QColor badgeText MEMBER badgeText)
public:
    QColor pageBackground;
    QColor highlight;
    QColor hover;
    QColor focus;
    QColor cursor;
    QColor selection;
    double appBarHeight = 0;
    QColor appBarBackground;
    QColor appBarBorder;
    double appBarBorderWidth = 0;
    QelTextStyleValue appBarTitle;
    bool appBarLightIcons = false;
    double navBarHeight = 0;
    QColor navBarBackground;
    QColor navIndicator;
    QelTextStyleValue navLabel;
    QColor railBackground;
    QColor railSelectedIcon;
    QColor railIcon;
    double railIconSize = 0;
    QColor listIcon;
    QelTextStyleValue listSubtitle;
    QelTextStyleValue listTrailing;
    double listInsetH = 0;
    double listInsetV = 0;
    double listLeadingGap = 0;
    double listMinLeadingWidth = 0;
    QColor cardFill;
    QColor cardBorder;
    double cardRadius = 0;
    double cardBorderWidth = 0;
    double cardMarginV = 0;
    QColor fieldFill;
    QColor fieldBorder;
    QColor fieldFocusedBorder;
    QColor fieldErrorBorder;
    QColor fieldFocusedErrorBorder;
    double fieldRadius = 0;
    double fieldInsetH = 0;
    double fieldInsetV = 0;
    double fieldBorderWidth = 0;
    double fieldFocusedBorderWidth = 0;
    double fieldErrorBorderWidth = 0;
    double filledButtonHeight = 0;
    double buttonRadius = 0;
    double outlinedButtonHeight = 0;
    double outlinedBorderWidth = 0;
    QColor outlinedBorder;
    QelTextStyleValue filledButtonText;
    QelTextStyleValue outlinedButtonText;
    QColor chipBorder;
    double chipRadius = 0;
    double chipBorderWidth = 0;
    QColor divider;
    double dividerThickness = 0;
    QColor sheetFill;
    QColor sheetHandle;
    double sheetRadius = 0;
    QColor dialogFill;
    QColor dialogBorder;
    double dialogRadius = 0;
    double dialogBorderWidth = 0;
    QelTextStyleValue dialogTitle;
    QelTextStyleValue dialogContent;
    QColor menuFill;
    QColor menuBorder;
    QColor menuShadow;
    double menuRadius = 0;
    double menuBorderWidth = 0;
    double menuElevation = 0;
    QelTextStyleValue menuText;
    double snackRadius = 0;
    QColor tabIndicator;
    QColor tabSelectedLabel;
    QColor tabLabel;
    QColor tabDivider;
    QColor expansionIcon;
    QColor expansionTitle;
    QColor tooltipFill;
    double tooltipRadius = 0;
    QelTextStyleValue tooltipText;
    QColor pickerFill;
    QColor pickerBorder;
    double pickerRadius = 0;
    double pickerBorderWidth = 0;
    double sliderTrackHeight = 0;
    QColor sliderOverlay;
    QColor badgeFill;
    QColor badgeText;
    bool operator==(const QelComponentsValue &) const = default;
    static QelComponentsValue from(const QelComponentTheme &components);
};
// Whether the kit animates. Bindings read it as a property, so they follow a change of the
// reduce-motion setting; `duration` is the one rule every kit animation takes its length from.
struct QelMotion {
    Q_GADGET
    QML_VALUE_TYPE(qelMotion)
    Q_PROPERTY(bool reduced MEMBER reduced)
public:
    bool reduced = false;
    Q_INVOKABLE int duration(int ms) const { return reduced ? 0 : ms; }
    bool operator==(const QelMotion &) const = default;
};

// Interpolates two values of one gadget type property by property: colours per channel,
// numbers linearly (whole numbers rounded), nested gadgets alike; anything else switches at
// t = 0.5 (or when t is not a number).
QVariant qelLerpValue(const QVariant &a, const QVariant &b, double t);
template <typename T> T qelLerp(const T &a, const T &b, double t)
{
    return qelLerpValue(QVariant::fromValue(a), QVariant::fromValue(b), t).template value<T>();
}

} // namespace velmora
