/*
 * Carries an appearance between QelAppearance and the value QML handles, with QColor in place of
 * raw ARGB and an int for the colour vision choice. The copying methods convert to QelAppearance,
 * apply one change through copyWith and convert back, leaving this value alone. The methods that
 * give tokens and swatch colours use the same conversion and pass the result to QelTokens::derive.
 */
#include "kestrio_ui/appearance_value.h"

#include "kestrio_ui/choice_value.h"

#include <QHash>

namespace velmora {

bool QelAppearanceValue::custom() const
{
    return QelPalette::forSeed(seed.rgba()) == nullptr;
}

QelAppearanceValue QelAppearanceValue::from(const QelAppearance &a)
{
    QelAppearanceValue v;
    v.seed = QColor::fromRgba(a.seed);
    v.bubble = a.bubble ? QColor::fromRgba(*a.bubble) : QColor();
    v.highContrast = a.highContrast;
    v.pureBlack = a.pureBlack;
    v.colorVision = int(a.colorVision);
    v.reduceTransparency = a.reduceTransparency;
    return v;
}

// Unusable fields fall back to the defaults of QelAppearance: an invalid seed gives
// kQelDefaultSeed, an invalid bubble gives none, and a colorVision outside 0 to 2 gives Standard.
QelAppearance QelAppearanceValue::toAppearance() const
{
    QelAppearance a;
    if (seed.isValid())
        a.seed = seed.rgba();
    if (bubble.isValid())
        a.bubble = bubble.rgba();
    a.highContrast = highContrast;
    a.pureBlack = pureBlack;
    // The bounds follow the enum order, Standard 0 to BlueYellow 2. withColorVision repeats them,
    // so a new enum value means changing both.
    if (colorVision >= 0 && colorVision <= 2)
        a.colorVision = QelColorVision(colorVision);
    a.reduceTransparency = reduceTransparency;
    return a;
}

QelAppearanceValue QelAppearanceValue::withSeed(const QColor &c) const
{
    if (!c.isValid())
        return *this;
    QelAppearance::Changes change;
    change.seed = c.rgba();
    return from(toAppearance().copyWith(change));
}

QelAppearanceValue QelAppearanceValue::withBubble(const QColor &c) const
{
    // An invalid colour leaves the bubble as it is; removing it goes through withoutBubble.
    if (!c.isValid())
        return *this;
    QelAppearance::Changes change;
    change.bubble = c.rgba();
    return from(toAppearance().copyWith(change));
}

QelAppearanceValue QelAppearanceValue::withoutBubble() const
{
    QelAppearance::Changes change;
    change.clearBubble = true;
    return from(toAppearance().copyWith(change));
}

QelAppearanceValue QelAppearanceValue::withColorVision(int v) const
{
    if (v < 0 || v > 2)
        return *this;
    QelAppearance::Changes change;
    change.colorVision = QelColorVision(v);
    return from(toAppearance().copyWith(change));
}

QelAppearanceValue QelAppearanceValue::toggled(const QString &id, bool on) const
{
    QelAppearance::Changes change;
    if (id == QLatin1String("high-contrast"))
        change.highContrast = on;
    else if (id == QLatin1String("reduce-transparency"))
        change.reduceTransparency = on;
    else if (id == QLatin1String("pure-black"))
        change.pureBlack = on;
    else
        return *this;
    return from(toAppearance().copyWith(change));
}

QelTokensValue QelAppearanceValue::tokens(bool dark) const
{
    return QelTokensValue::from(QelTokens::derive(dark ? QelBrightness::Dark : QelBrightness::Light, toAppearance()));
}

QList<QelSwatchValue> QelAppearanceValue::swatches(bool dark, const QVariantList &names,
                                                   const QString &customLabel) const
{
    QHash<QString, QString> labels;
    for (const QVariant &name : names) {
        const ChoiceValue choice = choiceOf(name);
        // If two names share an id, the later label replaces the earlier one.
        labels.insert(choice.value.toString(), choice.label);
    }
    const QelBrightness b = dark ? QelBrightness::Dark : QelBrightness::Light;
    const QelAppearance base = toAppearance();
    QList<QelSwatchValue> out;
    for (const QelPalette &p : QelPalette::all()) {
        const QString id = QString::fromLatin1(p.id.data(), qsizetype(p.id.size()));
        // Only the seed is swapped, so contrast, colour vision and a set bubble colour still go
        // into each swatch's accent.
        QelAppearance a = base;
        a.seed = p.color;
        QelSwatchValue v;
        v.key = QStringLiteral("qel-palette-") + id;
        v.label = labels.value(id, id);
        v.color = QColor::fromRgba(QelTokens::derive(b, a).accent);
        v.selected = base.seed == p.color;
        v.seed = QColor::fromRgba(p.color);
        out.append(v);
    }
    QelSwatchValue c;
    c.key = QStringLiteral("qel-palette-custom");
    c.label = customLabel;
    c.custom = true;
    // With a valid seed exactly one swatch is selected, because custom() is true just when the
    // seed equals no palette colour.
    c.selected = custom();
    if (c.selected)
        c.color = QColor::fromRgba(QelTokens::derive(b, base).accent);
    out.append(c);
    return out;
}

QColor QelAppearanceValue::bubbleSwatch(bool dark) const
{
    // With no bubble set the accent would come from the seed, so the invalid colour is returned
    // before deriving.
    if (!hasBubble())
        return {};
    return QColor::fromRgba(QelTokens::derive(dark ? QelBrightness::Dark : QelBrightness::Light, toAppearance()).accent);
}

} // namespace velmora
