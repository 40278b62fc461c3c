/*
 * Converts between RGB and HSL and keeps the picker's slider state. A starting colour is split
 * into hue, saturation and tone once; from then on the sliders hold the state, and the colour,
 * texts, gradients and preview are computed from them on each read. Every setter clamps first and
 * emits changed() only for a real difference, which is what makes those computed values refresh.
 */
#include "kestrio_ui/color_picker.h"

#include "kestrio_ui/appearance.h"

#include <algorithm>
#include <cmath>

namespace velmora {

QColor qelHsl(double hue, double saturation, double lightness)
{
    // The inner fmod keeps the sign of its input, so a full turn is added and folded again: -30
    // becomes 330, and 360 becomes 0.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const double s = std::clamp(saturation, 0.0, 1.0);
    const double l = std::clamp(lightness, 0.0, 1.0);
    // c is the spread between the strongest and weakest channel, x the middle channel, and m below
    // lifts all three to the wanted lightness. Hue 120 with saturation 1 and lightness 0.5 gives c
    // = 1, x = 0 and m = 0, so pure green.
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double hp = h / 60;
    const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1)
        r = c, g = x;
    else if (hp < 2)
        r = x, g = c;
    else if (hp < 3)
        g = c, b = x;
    else if (hp < 4)
        g = x, b = c;
    else if (hp < 5)
        r = x, b = c;
    else
        r = c, b = x;
    const double m = l - c / 2;
    auto channel = [m](double v) { return std::clamp(int(std::lround((v + m) * 255)), 0, 255); };
    return QColor(channel(r), channel(g), channel(b));
}

QString qelRoundedText(double value, const QString &unit)
{
    return QString::number(std::lround(value)) + unit; // lround: halves away from zero
}

void QelColorPickerModel::setInitial(const QColor &c)
{
    // Setting the same starting colour again must not undo slider moves made since.
    if (!c.isValid() || (m_started && c == m_initial))
        return;
    m_started = true;
    m_initial = c;
    // HSL of the 8-bit channels, in double precision.
    const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const double l = (hi + lo) / 2, d = hi - lo;
    double h = 0, s = 0;
    // Greys, black and white have no spread; they keep hue and saturation 0, and the division by
    // zero that black and white would cause is avoided.
    if (d > 0) {
        s = d / (1 - std::abs(2 * l - 1));
        // Adding 6 keeps the fmod argument positive for reds leaning to blue: -0.5 becomes 5.5, or
        // 330 degrees.
        if (hi == r)
            h = 60 * std::fmod((g - b) / d + 6, 6.0);
        else if (hi == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
    }
    m_hue = std::clamp(h, 0.0, 360.0);
    // Clamping to the slider ranges can move the colour away from the one given: black starts at
    // saturation 10 and tone 15, which color() shows as RGB 42, 34, 34.
    m_saturation = std::clamp(s * 100, kMinSaturation, kMaxSaturation);
    m_tone = std::clamp(l * 100, kMinTone, kMaxTone);
    emit initialChanged();
    emit changed();
}

void QelColorPickerModel::setDark(bool on)
{
    if (on == m_dark)
        return;
    m_dark = on;
    emit changed();
}

void QelColorPickerModel::setHue(double h)
{
    // Clamped rather than wrapped, so 360 stays at the slider's end although qelHsl draws it the
    // same as 0.
    h = std::clamp(h, 0.0, 360.0);
    if (h == m_hue)
        return;
    m_hue = h;
    emit changed();
}

void QelColorPickerModel::setSaturation(double s)
{
    s = std::clamp(s, kMinSaturation, kMaxSaturation);
    if (s == m_saturation)
        return;
    m_saturation = s;
    emit changed();
}

void QelColorPickerModel::setTone(double t)
{
    t = std::clamp(t, kMinTone, kMaxTone);
    if (t == m_tone)
        return;
    m_tone = t;
    emit changed();
}

QColor QelColorPickerModel::color() const
{
    return qelHsl(m_hue, m_saturation / 100, m_tone / 100);
}

QString QelColorPickerModel::hueText() const
{
    return qelRoundedText(m_hue, QStringLiteral("°"));
}

QString QelColorPickerModel::saturationText() const
{
    return qelRoundedText(m_saturation, QStringLiteral("%"));
}

QString QelColorPickerModel::toneText() const
{
    return qelRoundedText(m_tone, QStringLiteral("%"));
}

QList<QColor> QelColorPickerModel::hueColors() const
{
    return {QColor::fromRgba(0xFFFF4D4D), QColor::fromRgba(0xFFFFA93D), QColor::fromRgba(0xFFFFF14D),
            QColor::fromRgba(0xFF51E05C), QColor::fromRgba(0xFF4DC9FF), QColor::fromRgba(0xFF5B6CFF),
            QColor::fromRgba(0xFFB84DFF), QColor::fromRgba(0xFFFF4D4D)};
}

QList<QColor> QelColorPickerModel::saturationColors() const
{
    // The ends are the saturation limits divided by 100, and must follow kMinSaturation and
    // kMaxSaturation; the tone stops below depend on their limits likewise.
    return {qelHsl(m_hue, 0.1, 0.5), qelHsl(m_hue, 1.0, 0.5)};
}

QList<QColor> QelColorPickerModel::toneColors() const
{
    const double s = m_saturation / 100;
    return {qelHsl(m_hue, s, 0.15), qelHsl(m_hue, s, 0.5), qelHsl(m_hue, s, 0.85)};
}

namespace {
// Only the seed is set, so the preview ignores any bubble colour, contrast or colour vision
// choice.
QelTokens previewTokens(bool dark, const QColor &seed)
{
    QelAppearance a;
    a.seed = seed.rgba();
    return QelTokens::derive(dark ? QelBrightness::Dark : QelBrightness::Light, a);
}
} // namespace

QColor QelColorPickerModel::previewAccent() const
{
    return QColor::fromRgba(previewTokens(m_dark, color()).accent);
}

QColor QelColorPickerModel::previewOnAccent() const
{
    return QColor::fromRgba(previewTokens(m_dark, color()).onAccent);
}

} // namespace velmora
