/*
 * Turns the C++ theme structs into gadget values for QML and blends two such values. The from
 * functions copy fields through shared list macros, and packed ARGB numbers pass through colour to
 * become QColor. QelTokensValue also gains chrome fills that QelTokens doesn't hold, picked by its
 * own dark flag. qelLerpValue works on finished values through Qt's meta-object system and calls
 * itself for each property, so it needs no field list.
 */
#include "kestrio_ui/theme_values.h"

#include "kestrio_ui/theme.h"
#include "kestrio_ui/tokens.h"

#include <QMetaProperty>

#include <cmath>

namespace velmora {

namespace {
// fromRgba keeps the top byte as alpha, where fromRgb would make the colour opaque: 0x330B0F22
// keeps alpha 51.
QColor colour(QelArgb c)
{
    return QColor::fromRgba(c);
}

// One field of the toolkit theme as QML reads it.
QColor qmlValue(QelArgb c)
{
    return colour(c);
}
// The overloads let one macro copy component fields of different types, chosen by each field's
// type. A plain int field would be ambiguous between them.
double qmlValue(double n)
{
    return n;
}
bool qmlValue(bool b)
{
    return b;
}
QelTextStyleValue qmlValue(const QelTextStyle &s)
{
    return QelTextStyleValue::from(s);
}

// Spread is dropped, since QelShadowValue has no member for it; order and count are kept.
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
#define VELMORA_COPY(name) v.name = colour(t.name);
    VELMORA_TOKEN_COLOURS(VELMORA_COPY)
#undef VELMORA_COPY
    for (const QelTonePair &p : t.tonePairs)
        v.tonePairs.append({colour(p.first), colour(p.second)});
    v.cardShadow = shadows(t.cardShadow);
    v.overlayShadow = shadows(t.overlayShadow);
    v.solid = t.solid;
    v.dark = t.isDark();
    // Must be known before the fills below, which choose their light or dark set by it.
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
    // A line height of 0 or less becomes 1.0, so the QML value is a positive multiple.
    return {s.size, s.weight, s.letterSpacing, s.lineHeight > 0 ? s.lineHeight : 1.0, colour(s.color)};
}

QelSchemeValue QelSchemeValue::from(const QelColorScheme &s)
{
    QelSchemeValue v;
#define VELMORA_COPY(name) v.name = colour(s.name);
    VELMORA_SCHEME_COLOURS(VELMORA_COPY)
#undef VELMORA_COPY
    return v;
}

QelTextThemeValue QelTextThemeValue::from(const QelTextTheme &s)
{
    QelTextThemeValue v;
#define VELMORA_COPY(name) v.name = QelTextStyleValue::from(s.name);
    VELMORA_TEXT_STYLES(VELMORA_COPY)
#undef VELMORA_COPY
    return v;
}

QelComponentsValue QelComponentsValue::from(const QelComponentTheme &s)
{
    QelComponentsValue v;
#define VELMORA_COPY(kind, name, initial) v.name = qmlValue(s.name);
    VELMORA_COMPONENT_FIELDS(VELMORA_COPY)
#undef VELMORA_COPY
    return v;
}

QVariant qelLerpValue(const QVariant &a, const QVariant &b, double t)
{
    // NaN >= 0.5 is false, so without the isnan test a NaN t would pick a.
    const bool snapToB = std::isnan(t) || t >= 0.5;
    const QMetaType type = a.metaType();
    if (type != b.metaType())
        return snapToB ? b : a;
    switch (type.id()) {
    case QMetaType::QColor:
        return colour(qelcolor::lerp(a.value<QColor>().rgba(), b.value<QColor>().rgba(), t));
    case QMetaType::Double:
        // Leaving the switch takes a NaN t to the final return, which yields b.
        if (std::isnan(t))
            break;
        return a.toDouble() + (b.toDouble() - a.toDouble()) * t;
    case QMetaType::Int:
        if (std::isnan(t))
            break;
        // Rounds where colours truncate: 10 to 13 at 0.5 is 11.5 and becomes 12.
        return int(std::lround(a.toInt() + (b.toInt() - a.toInt()) * t));
    // Bools and lists land here, so barGradient switches whole at 0.5 while single colours fade.
    default:
        break;
    }
    const QMetaObject *mo = type.metaObject();
    if (mo && type.flags().testFlag(QMetaType::IsGadget)) {
        // The copy of b gives writeOnGadget storage of the right type, and data() detaches it, so
        // b stays unchanged.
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
