#pragma once

// What QML reads of a theme, as typed value types: a misspelt token is a qmllint error, not a
// silent undefined. Each mirrors a C++ value of the theme with colours as QColor.

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "kestrio_ui/theme_fields.h"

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
    VELMORA_TOKEN_COLOURS(VELMORA_THEME_COLOUR_PROPERTY)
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
    VELMORA_TOKEN_COLOURS(VELMORA_THEME_COLOUR_VALUE)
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
    VELMORA_SCHEME_COLOURS(VELMORA_THEME_COLOUR_PROPERTY)
public:
    VELMORA_SCHEME_COLOURS(VELMORA_THEME_COLOUR_VALUE)
    bool operator==(const QelSchemeValue &) const = default;
    static QelSchemeValue from(const QelColorScheme &scheme);
};
// The text styles of the toolkit theme.
struct QelTextThemeValue {
    Q_GADGET
    QML_VALUE_TYPE(qelTextTheme)
    VELMORA_TEXT_STYLES(VELMORA_THEME_STYLE_PROPERTY)
public:
    VELMORA_TEXT_STYLES(VELMORA_THEME_STYLE_VALUE)
    bool operator==(const QelTextThemeValue &) const = default;
    static QelTextThemeValue from(const QelTextTheme &text);
};
// Settings of the toolkit controls; radii marked continuous go to the continuous shape.
struct QelComponentsValue {
    Q_GADGET
    QML_VALUE_TYPE(qelComponents)
    VELMORA_COMPONENT_FIELDS(VELMORA_THEME_COMPONENT_PROPERTY)
public:
    VELMORA_COMPONENT_FIELDS(VELMORA_THEME_COMPONENT_VALUE)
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
