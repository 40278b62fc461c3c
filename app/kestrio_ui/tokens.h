#pragma once

// The kit's design tokens and the perceptual colour maths they are derived with.
// Plain C++ over 32-bit ARGB values, so it can be tested and reused without a GUI.

#include "kestrio_ui/theme_fields.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

struct QelAppearance;

// 0xAARRGGBB, alpha first.
using QelArgb = std::uint32_t;
using QelTonePair = std::pair<QelArgb, QelArgb>; // (background, foreground)

enum class QelBrightness { Light, Dark };

namespace qelcolor {
constexpr int alpha(QelArgb c)
{
    return int((c >> 24) & 0xFF);
}
constexpr int red(QelArgb c)
{
    return int((c >> 16) & 0xFF);
}
constexpr int green(QelArgb c)
{
    return int((c >> 8) & 0xFF);
}
constexpr int blue(QelArgb c)
{
    return int(c & 0xFF);
}
constexpr QelArgb argb(int a, int r, int g, int b)
{
    return (QelArgb(a & 0xFF) << 24) | (QelArgb(r & 0xFF) << 16) | (QelArgb(g & 0xFF) << 8) |
           QelArgb(b & 0xFF);
}
// Alpha set to round(255 × opacity), colour channels kept.
QelArgb withOpacity(QelArgb c, double opacity);
QelArgb withAlpha(QelArgb c, int alpha);
// Source-over compositing of fg on bg (integer maths, truncating).
QelArgb alphaBlend(QelArgb fg, QelArgb bg);
// Per-channel linear interpolation, truncated and clamped to 0..255.
QelArgb lerp(QelArgb a, QelArgb b, double t);
} // namespace qelcolor

// WCAG 2.0 relative luminance (knee 0.03928), alpha ignored.
double relativeLuminance(QelArgb c);
double contrastRatio(QelArgb a, QelArgb b);
// The colour moved along OKLCH lightness until it reaches `minimum` against `background`,
// or the most contrasting candidate when no lightness gets there.
QelArgb ensureContrast(QelArgb colour, QelArgb background, double minimum);

struct QelOklch {
    double lightness = 0;
    double chroma = 0;
    double hue = 0;

    static QelOklch fromColor(QelArgb colour);
};

namespace QelColors {
// Opaque sRGB colour of an OKLCH value; out-of-gamut chroma is reduced by bisection.
QelArgb fromOklch(const QelOklch &c);
} // namespace QelColors

enum class QelAccent { Blue, Green, Orange, Red, Purple, Teal };

struct QelShadow {
    QelArgb color = 0;
    double dx = 0;
    double dy = 0;
    double blur = 0;
    double spread = 0;
    bool operator==(const QelShadow &) const = default;
};

struct QelGradientStop {
    double position = 0;
    QelArgb color = 0;
    bool operator==(const QelGradientStop &) const = default;
};

// Linear gradient from the top-left to the bottom-right corner.
struct QelGradient {
    std::vector<QelGradientStop> stops;
    bool operator==(const QelGradient &) const = default;
};

// Something a theme carries and views look up by type.
struct QelThemeExtension {
    virtual ~QelThemeExtension();
    bool operator==(const QelThemeExtension &) const = default;
    // The value at t between this and other while the theme animates; none when the type
    // does not interpolate (the theme then switches at t = 0.5).
    virtual std::shared_ptr<const QelThemeExtension> lerpExtension(const QelThemeExtension *other,
                                                                   double t) const;
};

struct QelThemeData;

struct QelTokens : QelThemeExtension {
    VELMORA_TOKEN_COLOURS(VELMORA_THEME_COLOUR_FIELD)
    std::array<QelTonePair, 6> tonePairs{};
    std::vector<QelShadow> cardShadow;
    std::vector<QelShadow> overlayShadow;
    bool solid = false;

    bool operator==(const QelTokens &) const = default;

    static QelTokens derive(QelBrightness brightness, const QelAppearance &appearance);
    static const QelTokens &light();
    static const QelTokens &dark();
    // The tokens the theme carries, else the default set for its brightness.
    static const QelTokens &of(const QelThemeData &theme);

    QelTokens copyWith(QelArgb inkSecondary, QelArgb inkTertiary) const;
    QelTokens lerp(const QelThemeExtension *other, double t) const;
    std::shared_ptr<const QelThemeExtension> lerpExtension(const QelThemeExtension *other,
                                                           double t) const override;
    QelTonePair accentPair(QelAccent accent) const;
    QelGradient brandGradient() const;
    bool isDark() const;
    QelArgb readableOnBrand(QelArgb colour) const;
};

// The contrast surface and target the derivation works against.
QelArgb qelContrastSurface(QelBrightness brightness, bool pureBlack);
double qelContrastTarget(bool highContrast);

std::vector<QelShadow> lerpShadows(const std::vector<QelShadow> &a, const std::vector<QelShadow> &b,
                                   double t);

} // namespace velmora
