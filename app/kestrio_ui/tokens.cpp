/*
 * Derives the design tokens from an appearance and blends two token sets, on top of colour maths
 * over packed ARGB. derive fixes the surface and contrast target first, then passes seed and
 * status colours through ensureContrast, and fills the rest from fixed light or dark values.
 * ensureContrast joins the two halves of the maths: fromColor and fromOklch propose candidates,
 * contrastRatio judges them. brandGradient and readableOnBrand compute from the stored accent and
 * background on each call, so they also follow blended tokens. The light and dark default sets are
 * built once, on first use.
 */
#include "kestrio_ui/tokens.h"

#include "kestrio_ui/appearance.h"

#include <algorithm>
#include <cmath>

namespace velmora {

QelThemeExtension::~QelThemeExtension() = default;

// The null default marks a type that doesn't interpolate; QelTokens overrides it.
std::shared_ptr<const QelThemeExtension> QelThemeExtension::lerpExtension(const QelThemeExtension *,
                                                                          double) const
{
    return nullptr;
}

namespace qelcolor {

QelArgb withAlpha(QelArgb c, int a)
{
    // Clamping stops an out-of-range alpha from wrapping when it is shifted: 300 becomes 255, not
    // 44.
    return (c & 0x00FFFFFFu) | (QelArgb(std::clamp(a, 0, 255)) << 24);
}

QelArgb withOpacity(QelArgb c, double opacity)
{
    return withAlpha(c, int(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0))));
}

QelArgb alphaBlend(QelArgb fg, QelArgb bg)
{
    const int a = alpha(fg);
    // Besides being a shortcut, this keeps the division below from hitting zero: from here on a is
    // at least 1, and so is out.
    if (a == 0)
        return bg;
    const int inv = 255 - a;
    int back = alpha(bg);
    if (back == 255) {
        return argb(255, (a * red(fg) + inv * red(bg)) / 255, (a * green(fg) + inv * green(bg)) / 255,
                    (a * blue(fg) + inv * blue(bg)) / 255);
    }
    // The background counts only as far as fg lets it through. With both alphas at 128, inv is
    // 127, back becomes 63 and out is 191. Channels aren't premultiplied, so each is weighted by
    // its alpha and divided by out.
    back = (back * inv) / 255;
    const int out = a + back;
    return argb(out, (red(fg) * a + red(bg) * back) / out, (green(fg) * a + green(bg) * back) / out,
                (blue(fg) * a + blue(bg) * back) / out);
}

QelArgb lerp(QelArgb x, QelArgb y, double t)
{
    // Like every other fade value, a t that is no number snaps to the end colour; clamping
    // before the conversion keeps a far-out t from overflowing int.
    if (std::isnan(t))
        return y;
    // The conversion truncates, so 0 to 255 at 0.5 gives 127.
    auto ch = [t](int a, int b) { return int(std::clamp(a + (b - a) * t, 0.0, 255.0)); };
    return argb(ch(alpha(x), alpha(y)), ch(red(x), red(y)), ch(green(x), green(y)), ch(blue(x), blue(y)));
}

} // namespace qelcolor

using namespace qelcolor;

namespace {

// The knee differs from the one in decodeSrgb, but no 8-bit value falls between them: 10/255 is
// below both and 11/255 above both.
double luminanceChannel(int v)
{
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double decodeSrgb(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Linear {
    double r, g, b;
};

// OKLCH to linear sRGB: hue and chroma become the a and b axes, and the cubes undo the cube roots
// taken in fromColor. Nothing is clamped, so channels outside 0 to 1 tell inGamut that the colour
// can't be shown.
Linear linearAt(double lightness, double chroma, double hueDegrees)
{
    const double h = hueDegrees * M_PI / 180.0;
    const double a = chroma * std::cos(h);
    const double b = chroma * std::sin(h);
    double l = lightness + 0.3963377774 * a + 0.2158037573 * b;
    double m = lightness - 0.1055613458 * a - 0.0638541728 * b;
    double s = lightness - 0.0894841775 * a - 1.2914855480 * b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return {+4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

bool inGamut(const Linear &v)
{
    // The small tolerance absorbs rounding in the matrices, so pure sRGB colours aren't treated as
    // out of gamut; encodeChannel clamps what is left over.
    auto ok = [](double c) { return c >= -0.001 && c <= 1.001; };
    return ok(v.r) && ok(v.g) && ok(v.b);
}

int encodeChannel(double v)
{
    // A slightly negative channel takes the linear branch, so pow never sees a negative base, and
    // the clamp then turns it into 0.
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    // std::round takes halves away from zero.
    return int(std::clamp(std::round(e * 255.0), 0.0, 255.0));
}

QelArgb encode(const Linear &v)
{
    return argb(255, encodeChannel(v.r), encodeChannel(v.g), encodeChannel(v.b));
}

struct StatusSources {
    QelArgb danger, success, warning;
};

// These are only starting colours; derive still shifts them when their contrast is too low.
StatusSources statusSources(QelColorVision vision, bool dark)
{
    switch (vision) {
    case QelColorVision::RedGreen:
        return dark ? StatusSources{0xFFFF8A3D, 0xFF56B4E9, 0xFFF0C04A}
                    : StatusSources{0xFFD55E00, 0xFF0072B2, 0xFFA06A00};
    case QelColorVision::BlueYellow:
        return dark ? StatusSources{0xFFFF6FA3, 0xFF4DD0C4, 0xFFFF8A65}
                    : StatusSources{0xFFC2185B, 0xFF00897B, 0xFFD84315};
    case QelColorVision::Standard:
        break;
    }
    return dark ? StatusSources{0xFFFF453A, 0xFFA6EAD9, 0xFFFFE28C}
                : StatusSources{0xFFFF3B30, 0xFF187259, 0xFF8C6000};
}

// accentPair picks from this table by index, so the order must stay fixed and match kDarkPairs: 0
// is purple, 2 green and teal, 4 blue, 5 orange.
constexpr std::array<QelTonePair, 6> kLightPairs{{
    {0xFFE5E6FF, 0xFF4345B8},
    {0xFFFFE7DB, 0xFFA84618},
    {0xFFD8F4EC, 0xFF187259},
    {0xFFF9E2F4, 0xFF922C78},
    {0xFFE0EEFF, 0xFF215BB0},
    {0xFFFFF1CC, 0xFF8C6000},
}};

constexpr std::array<QelTonePair, 6> kDarkPairs{{
    {0xFF2B2C5E, 0xFFCCCCFF},
    {0xFF4A2A1C, 0xFFFFCBB0},
    {0xFF153C33, 0xFFA6EAD9},
    {0xFF45213B, 0xFFF6C2E9},
    {0xFF1B3254, 0xFFB9D6FF},
    {0xFF3E3213, 0xFFFFE28C},
}};

constexpr QelArgb kWhite = 0xFFFFFFFF;
constexpr QelArgb kDarkInk = 0xFF0E0F15;

// At t = 0 the shadow is whole and at 1 it is gone. The end colour keeps the RGB of s with alpha
// 0, so only the opacity fades and the tint doesn't drift towards black.
QelShadow shadowTowards(const QelShadow &s, double t)
{
    // A shadow missing from one list fades to nothing at its own place.
    QelShadow zero{withAlpha(s.color, 0), 0, 0, 0, 0};
    return {qelcolor::lerp(s.color, zero.color, t), s.dx * (1 - t), s.dy * (1 - t), s.blur * (1 - t),
            s.spread * (1 - t)};
}

} // namespace

double relativeLuminance(QelArgb c)
{
    return 0.2126 * luminanceChannel(red(c)) + 0.7152 * luminanceChannel(green(c)) +
           0.0722 * luminanceChannel(blue(c));
}

// The order of the arguments doesn't matter. The ratio runs from 1 for equal luminance to 21 for
// black on white (1.05 / 0.05), and the 0.05 also prevents a division by zero. Alpha is ignored,
// so a translucent colour is measured as if opaque.
double contrastRatio(QelArgb a, QelArgb b)
{
    const double ya = relativeLuminance(a);
    const double yb = relativeLuminance(b);
    return (std::max(ya, yb) + 0.05) / (std::min(ya, yb) + 0.05);
}

QelOklch QelOklch::fromColor(QelArgb colour)
{
    const double r = decodeSrgb(red(colour));
    const double g = decodeSrgb(green(colour));
    const double b = decodeSrgb(blue(colour));
    const double l = std::pow(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b, 1.0 / 3.0);
    const double m = std::pow(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b, 1.0 / 3.0);
    const double s = std::pow(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b, 1.0 / 3.0);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    // atan2 gives -180 to 180 degrees, so -90 is stored as 270. For greys the chroma is close to 0
    // and the hue carries no meaning.
    double hue = std::atan2(B, A) * 180.0 / M_PI;
    if (hue < 0)
        hue += 360.0;
    return {L, std::sqrt(A * A + B * B), hue};
}

QelArgb QelColors::fromOklch(const QelOklch &c)
{
    const Linear full = linearAt(c.lightness, c.chroma, c.hue);
    if (inGamut(full))
        return encode(full);
    // Lightness and hue stay fixed while chroma is halved towards the gamut edge. lo holds the
    // largest chroma found to fit, or 0, and hi one that doesn't; encoding lo rather than the last
    // mid keeps the result on the fitting side.
    double lo = 0;
    double hi = c.chroma;
    for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2;
        if (inGamut(linearAt(c.lightness, mid, c.hue)))
            lo = mid;
        else
            hi = mid;
    }
    return encode(linearAt(c.lightness, lo, c.hue));
}

QelArgb ensureContrast(QelArgb colour, QelArgb background, double minimum)
{
    const double start = contrastRatio(colour, background);
    // A colour that already passes comes back untouched, alpha included; a candidate from the
    // search is always opaque.
    if (start >= minimum)
        return colour;
    const QelOklch o = QelOklch::fromColor(colour);
    // One direction serves the whole search: darker on a light background, lighter otherwise.
    const bool darker = relativeLuminance(background) > 0.5;
    QelArgb best = colour;
    double bestRatio = start;
    // Small steps from the original lightness return the first candidate that passes, so the
    // colour changes little more than it has to.
    for (double d = 0; d <= 1; d += 0.005) {
        const double l = std::clamp(darker ? o.lightness - d : o.lightness + d, 0.0, 1.0);
        const QelArgb candidate = QelColors::fromOklch({l, o.chroma, o.hue});
        const double ratio = contrastRatio(candidate, background);
        if (ratio >= minimum)
            return candidate;
        if (ratio > bestRatio) {
            best = candidate;
            bestRatio = ratio;
        }
        // Once lightness is clamped at 0 or 1, further steps would repeat the same candidate. The
        // d > 0 test lets a colour that starts at one end, such as white on white, move away from
        // it.
        if (d > 0 && (l == 0.0 || l == 1.0))
            break;
    }
    return best;
}

QelArgb qelContrastSurface(QelBrightness brightness, bool pureBlack)
{
    // pureBlack has no effect in light mode.
    if (brightness == QelBrightness::Light)
        return kWhite;
    return pureBlack ? 0xFF0C0C11 : 0xFF191A22;
}

double qelContrastTarget(bool highContrast)
{
    // These are the WCAG contrast levels for normal text, AAA and AA.
    return highContrast ? 7.0 : 4.5;
}

QelTokens QelTokens::derive(QelBrightness brightness, const QelAppearance &appearance)
{
    const bool dark = brightness == QelBrightness::Dark;
    const bool pure = dark && appearance.pureBlack;
    const bool hc = appearance.highContrast;
    const QelArgb s = qelContrastSurface(brightness, appearance.pureBlack);
    const double target = qelContrastTarget(hc);

    QelTokens t;
    // High contrast forces solid surfaces even when reduced transparency is off.
    t.solid = appearance.reduceTransparency || hc;

    const QelArgb seedAccent = ensureContrast(appearance.seed, s, target);
    // A bubble colour replaces only the accent. accentSoft below still comes from the seed, which
    // is why seedAccent is kept apart.
    t.accent = appearance.bubble ? ensureContrast(*appearance.bubble, s, target) : seedAccent;
    // Takes whichever of white and dark ink contrasts more with the final accent, white on a tie,
    // so it must follow the accent.
    t.onAccent = contrastRatio(t.accent, kWhite) >= contrastRatio(t.accent, kDarkInk) ? kWhite : kDarkInk;

    const StatusSources src = statusSources(appearance.colorVision, dark);
    // White text and badges sit on danger, so it is measured against white, not the surface.
    t.danger = ensureContrast(src.danger, kWhite, 3);
    t.success = ensureContrast(src.success, s, target);
    t.warning = ensureContrast(src.warning, s, target);
    t.accentSoft = alphaBlend(withOpacity(seedAccent, dark ? 0.12 : 0.07), s);

    const QelArgb glass = dark ? (pure ? 0xC4101014 : 0xC41B1C26) : 0xD6F9FAFE;
    // Blending over the opaque surface gives solid glass the look it would have over s, with alpha
    // 255.
    t.glass = t.solid ? alphaBlend(glass, s) : glass;

    if (dark) {
        t.background = pure ? 0xFF000000 : 0xFF0E0F15;
        t.surface = pure ? 0xFF141419 : 0xFF22232E;
        t.raised = pure ? 0xFF16171F : 0xFF21222C;
        t.glassBorder = hc ? 0x4DFFFFFF : 0x22FFFFFF;
        t.hairline = hc ? 0x4DFFFFFF : 0x18FFFFFF;
        t.ink = 0xFFECEBF5;
        t.inkSecondary = hc ? 0xFFCDCDD8 : 0xFF9A9AA8;
        t.inkTertiary = hc ? 0xFFA8A8B6 : 0xFF696977;
        t.tonePairs = kDarkPairs;
        t.cardShadow = {{0x33000000, 0, 4, 14, 0}};
        t.overlayShadow = {{0x59000000, 0, 12, 30, 0}};
    } else {
        t.background = 0xFFF3F4F9;
        t.surface = 0xFFFFFFFF;
        t.raised = 0xFFFFFFFF;
        t.glassBorder = hc ? 0x40141826 : 0xA6FFFFFF;
        t.hairline = hc ? 0x40141826 : 0x12141826;
        t.ink = 0xFF181820;
        t.inkSecondary = hc ? 0xFF45454F : 0xFF6E6E7A;
        t.inkTertiary = hc ? 0xFF5F5F6B : 0xFF9E9EAA;
        t.tonePairs = kLightPairs;
        t.cardShadow = {{0x090F1428, 0, 4, 16, 0}, {0x050F1428, 0, 1, 3, 0}};
        t.overlayShadow = {{0x1F0D1126, 0, 10, 28, 0}, {0x0D0D1126, 0, 2, 6, 0}};
    }
    return t;
}

const QelTokens &QelTokens::light()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QelTokens tokens = derive(QelBrightness::Light, QelAppearance{});
    return tokens;
}

const QelTokens &QelTokens::dark()
{
    static const QelTokens tokens = derive(QelBrightness::Dark, QelAppearance{});
    return tokens;
}

QelTokens QelTokens::copyWith(QelArgb secondary, QelArgb tertiary) const
{
    QelTokens t = *this;
    t.inkSecondary = secondary;
    t.inkTertiary = tertiary;
    return t;
}

std::vector<QelShadow> lerpShadows(const std::vector<QelShadow> &a, const std::vector<QelShadow> &b, double t)
{
    std::vector<QelShadow> out;
    // Shadows are paired by index. The result is as long as the longer list, even at t = 0 or 1,
    // where the surplus ones are fully transparent.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        out.push_back({qelcolor::lerp(a[i].color, b[i].color, t), a[i].dx + (b[i].dx - a[i].dx) * t,
                       a[i].dy + (b[i].dy - a[i].dy) * t, a[i].blur + (b[i].blur - a[i].blur) * t,
                       a[i].spread + (b[i].spread - a[i].spread) * t});
    }
    for (std::size_t i = common; i < a.size(); ++i)
        out.push_back(shadowTowards(a[i], t));
    for (std::size_t i = common; i < b.size(); ++i)
        out.push_back(shadowTowards(b[i], 1 - t));
    return out;
}

QelTokens QelTokens::lerp(const QelThemeExtension *other, double t) const
{
    const auto *o = dynamic_cast<const QelTokens *>(other);
    // The cast gives null both for a null other and for another extension type; either way these
    // tokens come back unchanged.
    if (!o)
        return *this;
    QelTokens r = *this;
    // The qualified name is needed, as plain lerp would find the member function here.
    auto mix = [t](QelArgb a, QelArgb b) { return qelcolor::lerp(a, b, t); };
#define VELMORA_MIX(name) r.name = mix(name, o->name);
    VELMORA_TOKEN_COLOURS(VELMORA_MIX)
#undef VELMORA_MIX
    r.cardShadow = lerpShadows(cardShadow, o->cardShadow, t);
    r.overlayShadow = lerpShadows(overlayShadow, o->overlayShadow, t);
    // Tone pairs and the solid flag aren't blended but switch together at the midpoint; a NaN t
    // takes other, as the colours do.
    const bool takeOther = std::isnan(t) || t >= 0.5;
    r.tonePairs = takeOther ? o->tonePairs : tonePairs;
    r.solid = takeOther ? o->solid : solid;
    return r;
}

std::shared_ptr<const QelThemeExtension> QelTokens::lerpExtension(const QelThemeExtension *other,
                                                                  double t) const
{
    // The type check sits in lerp, so a mismatch yields a copy of these tokens, not null.
    return std::make_shared<const QelTokens>(lerp(other, t));
}

QelTonePair QelTokens::accentPair(QelAccent a) const
{
    switch (a) {
    case QelAccent::Blue:
        return tonePairs[4];
    case QelAccent::Green:
    case QelAccent::Teal:
        return tonePairs[2];
    case QelAccent::Orange:
        return tonePairs[5];
    case QelAccent::Red:
        // Red has no table entry: it is built from danger, so it follows the colour vision
        // setting. Its background is translucent, alpha 36, unlike the opaque table ones.
        return {withOpacity(danger, 0.14), danger};
    case QelAccent::Purple:
        break;
    }
    return tonePairs[0];
}

bool QelTokens::isDark() const
{
    // Judged from the colour, not a stored flag, so during a blend the answer changes when the
    // background crosses 0.1.
    return relativeLuminance(background) < 0.1;
}

QelGradient QelTokens::brandGradient() const
{
    const bool dark = isDark();
    const QelArgb base = dark ? 0xFF191A22 : kWhite;
    const double target = dark ? 0.09 : 0.45;
    const QelOklch o = QelOklch::fromColor(accent);
    auto tinted = [&](double delta) {
        // fmod keeps the sign, so hue 10 with delta -18 gives -8, which wraps to 352.
        double h = std::fmod(o.hue + delta, 360.0);
        if (h < 0)
            h += 360.0;
        double lo = 0;
        double hi = 1;
        QelArgb colour = 0;
        // Bisects lightness until luminance meets the target, so stops of different hue look
        // equally bright before blending. Twenty halvings narrow the range to about one millionth.
        for (int i = 0; i < 20; ++i) {
            const double mid = (lo + hi) / 2;
            colour = QelColors::fromOklch({mid, o.chroma, h});
            if (relativeLuminance(colour) > target)
                hi = mid;
            else
                lo = mid;
        }
        return colour;
    };
    const std::array<double, 3> deltas{0, -18, 22};
    const std::array<double, 3> alphas =
        dark ? std::array<double, 3>{0.40, 0.26, 0.34} : std::array<double, 3>{0.30, 0.20, 0.26};
    QelGradient g;
    for (int i = 0; i < 3; ++i)
        g.stops.push_back({i / 2.0, alphaBlend(withOpacity(tinted(deltas[i]), alphas[i]), base)});
    return g;
}

QelArgb QelTokens::readableOnBrand(QelArgb colour) const
{
    const QelGradient g = brandGradient();
    // front() is valid because brandGradient always returns three stops.
    QelArgb weakest = g.stops.front().color;
    double lowest = contrastRatio(colour, weakest);
    for (std::size_t i = 1; i < g.stops.size(); ++i) {
        const double r = contrastRatio(colour, g.stops[i].color);
        if (r <= lowest) {
            lowest = r;
            weakest = g.stops[i].color;
        }
    }
    // The stop with the lowest contrast is the one the colour is adjusted against; if it already
    // reaches 4.5 there, the other stops pass as well and the colour is returned as is.
    return ensureContrast(colour, weakest, 4.5);
}

} // namespace velmora
