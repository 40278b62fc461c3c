#pragma once

// QelAppearance as QML holds it: a value the appearance controls copy with one choice changed.
// Each `with…` answers the appearance a control reports; the control never edits its own.

#include "kestrio_ui/appearance.h"
#include "kestrio_ui/theme_values.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// One swatch of the theme colour choice: a built-in palette, or the custom colour last.
struct QelSwatchValue {
    Q_GADGET
    QML_VALUE_TYPE(qelSwatch)
    // "qel-palette-" and the palette id, or "qel-palette-custom".
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    // What the swatch shows; invalid: the rainbow of a custom colour not chosen.
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(bool selected MEMBER selected)
    // The seed a tap reports; invalid on the custom swatch, which opens the picker instead.
    Q_PROPERTY(QColor seed MEMBER seed)
    Q_PROPERTY(bool custom MEMBER custom)
public:
    QString key;
    QString label;
    QColor color;
    bool selected = false;
    QColor seed;
    bool custom = false;
    bool operator==(const QelSwatchValue &) const = default;
};

struct QelAppearanceValue {
    Q_GADGET
    QML_VALUE_TYPE(qelAppearance)
    Q_PROPERTY(QColor seed MEMBER seed)
    // Invalid while the bubbles follow the theme colour.
    Q_PROPERTY(QColor bubble MEMBER bubble)
    Q_PROPERTY(bool hasBubble READ hasBubble)
    Q_PROPERTY(bool highContrast MEMBER highContrast)
    Q_PROPERTY(bool pureBlack MEMBER pureBlack)
    // QelTheme.Standard, QelTheme.RedGreen or QelTheme.BlueYellow.
    Q_PROPERTY(int colorVision MEMBER colorVision)
    Q_PROPERTY(bool reduceTransparency MEMBER reduceTransparency)
    // The seed matches none of the built-in palettes.
    Q_PROPERTY(bool custom READ custom)
public:
    QColor seed = QColor::fromRgba(kQelDefaultSeed);
    QColor bubble;
    bool highContrast = false;
    bool pureBlack = false;
    int colorVision = 0;
    bool reduceTransparency = false;

    bool hasBubble() const { return bubble.isValid(); }
    bool custom() const;
    bool operator==(const QelAppearanceValue &) const = default;

    static QelAppearanceValue from(const QelAppearance &appearance);
    QelAppearance toAppearance() const;

    Q_INVOKABLE velmora::QelAppearanceValue withSeed(const QColor &seed) const;
    Q_INVOKABLE velmora::QelAppearanceValue withBubble(const QColor &bubble) const;
    // Back to following the theme colour.
    Q_INVOKABLE velmora::QelAppearanceValue withoutBubble() const;
    // An unknown value keeps the current one.
    Q_INVOKABLE velmora::QelAppearanceValue withColorVision(int colorVision) const;
    // The switch rows: "high-contrast", "reduce-transparency" or "pure-black"; any other id
    // changes nothing.
    Q_INVOKABLE velmora::QelAppearanceValue toggled(const QString &id, bool on) const;
    // The colour a bubble picker starts from: the bubble colour, else the seed.
    Q_INVOKABLE QColor bubbleStart() const { return hasBubble() ? bubble : seed; }

    // The tokens this appearance gives a light or a dark page.
    Q_INVOKABLE velmora::QelTokensValue tokens(bool dark) const;
    // The nine swatches on a page of that brightness: each palette shows the accent it would
    // give (the bubble colour's, when one is set); names: choices whose value is a palette id
    // and whose label is its name, the id itself when missing.
    Q_INVOKABLE QList<velmora::QelSwatchValue> swatches(bool dark, const QVariantList &names,
                                                       const QString &customLabel) const;
    // The bubble row's swatch: the adjusted bubble colour, or invalid (the rainbow) without one.
    Q_INVOKABLE QColor bubbleSwatch(bool dark) const;
};

} // namespace velmora
