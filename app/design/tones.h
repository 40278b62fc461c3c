#pragma once

// The app's colour tones: a theme extension copied from the kit tokens of each theme, with
// the six tone pairs of categories and avatars and the named brand accents.

#include "kestrio_ui/theme.h"
#include "kestrio_ui/tokens.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace velmora {

enum class BrandAccent { Blue, Green, Orange, Purple, Red, Teal };
std::optional<BrandAccent> brandAccentByName(const QString &name);

struct Tones : QelThemeExtension {
    QelArgb background = 0, accent = 0, onAccent = 0, raised = 0, ink = 0, danger = 0, success = 0,
            warning = 0;
    QelArgb inkSecondary = 0, inkTertiary = 0, accentSoft = 0;
    std::array<QelTonePair, 6> tonePairs{};
    QelGradient brandGradient;

    bool operator==(const Tones &) const = default;

    static Tones fromTokens(const QelTokens &tokens);
    // The theme always carries tones; a theme without them is a programming error.
    static const Tones &of(const QelThemeData &theme);
    static const Tones *find(const std::vector<std::shared_ptr<const QelThemeExtension>> &extensions);
    Tones lerp(const QelThemeExtension *other, double t) const;
    std::shared_ptr<const QelThemeExtension> lerpExtension(const QelThemeExtension *other,
                                                           double t) const override;
    // A stable pair for any integer: |n| modulo the number of pairs.
    QelTonePair seeded(std::int64_t n) const;
    // (The field `accent` holds the colour, so the pair of a named accent has its own name.)
    QelTonePair accentPair(BrandAccent a) const;
};

// The QML form: every colour by its field name, tonePairs as {background, foreground}, and
// brandGradient as {position, color} stops.
QVariantMap tonesMap(const Tones &tones);
// The QML form of the tones among a theme's extensions (empty without them).
QVariantMap tonesMapOf(const std::vector<std::shared_ptr<const QelThemeExtension>> &extensions);

// Yuan amounts take the theme's primary colour, platform points the warning tone.
QelArgb currencyTint(const QelThemeData &theme, const QString &currency);
// Names of the rounded Material icons: the yuan sign, or the stacked coin of points.
QString currencyIcon(const QString &currency);

// The toolkit theme with the kit tokens first and the tones after them.
QelThemeData buildQelTheme(QelBrightness brightness, const QelAppearance &appearance = QelAppearance{});

} // namespace velmora
