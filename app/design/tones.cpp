/*
 * Derives the app's colour tones from the kit's tokens and carries them inside a theme as an
 * extension. buildQelTheme derives the tokens once and uses them for both the Tones and the theme
 * data, so the two agree. Tones::find and Tones::of get the extension back out of a theme, lerp
 * blends two of them, and tonesMap turns one into a map for QML. A new colour has to be added to
 * fromTokens, lerp and tonesMap alike.
 */
#include "design/tones.h"

#include "kestrio_ui/appearance.h"

#include <QColor>

#include <cmath>
#include <stdexcept>

namespace velmora {

// The match is exact and case-sensitive: "Blue" gives none.
std::optional<BrandAccent> brandAccentByName(const QString &name)
{
    static const std::pair<const char *, BrandAccent> names[] = {
        {"blue", BrandAccent::Blue},     {"green", BrandAccent::Green}, {"orange", BrandAccent::Orange},
        {"purple", BrandAccent::Purple}, {"red", BrandAccent::Red},     {"teal", BrandAccent::Teal}};
    for (const auto &[n, a] : names) {
        if (name == QLatin1String(n))
            return a;
    }
    return std::nullopt;
}

Tones Tones::fromTokens(const QelTokens &t)
{
    Tones o;
    o.background = t.background;
    o.accent = t.accent;
    o.onAccent = t.onAccent;
    o.raised = t.raised;
    o.ink = t.ink;
    o.danger = t.danger;
    o.success = t.success;
    o.warning = t.warning;
    o.inkSecondary = t.inkSecondary;
    o.inkTertiary = t.inkTertiary;
    o.accentSoft = t.accentSoft;
    o.tonePairs = t.tonePairs;
    o.brandGradient = t.brandGradient();
    return o;
}

// For themes that must have tones, such as those from buildQelTheme; find answers null where this
// throws.
const Tones &Tones::of(const QelThemeData &theme)
{
    if (const auto *t = theme.extension<Tones>())
        return *t;
    throw std::logic_error("theme without colour tones");
}

// The first match wins and null entries are passed over. The result points into the extension, so
// it is valid only while that extension lives.
const Tones *Tones::find(const std::vector<std::shared_ptr<const QelThemeExtension>> &extensions)
{
    for (const auto &e : extensions) {
        if (const auto *t = dynamic_cast<const Tones *>(e.get()))
            return t;
    }
    return nullptr;
}

Tones Tones::lerp(const QelThemeExtension *other, double t) const
{
    const auto *o = dynamic_cast<const Tones *>(other);
    // Null or another kind of extension leaves these tones unchanged, whatever t is.
    if (!o)
        return *this;
    Tones r = *this;
    auto mix = [t](QelArgb a, QelArgb b) { return qelcolor::lerp(a, b, t); };
    r.background = mix(background, o->background);
    r.accent = mix(accent, o->accent);
    r.onAccent = mix(onAccent, o->onAccent);
    r.raised = mix(raised, o->raised);
    r.ink = mix(ink, o->ink);
    r.danger = mix(danger, o->danger);
    r.success = mix(success, o->success);
    r.warning = mix(warning, o->warning);
    r.inkSecondary = mix(inkSecondary, o->inkSecondary);
    r.inkTertiary = mix(inkTertiary, o->inkTertiary);
    r.accentSoft = mix(accentSoft, o->accentSoft);
    // Gradients of equal length mix stop by stop; otherwise the other one takes over at 0.5.
    const bool takeOther = std::isnan(t) || t >= 0.5;
    // With equal stop counts, a stop moving from 0.2 to 0.6 stands at 0.3 when t is 0.25. With two
    // stops against three, t = 0.4 still shows this side's gradient and 0.5 the other's.
    if (brandGradient.stops.size() == o->brandGradient.stops.size() && !std::isnan(t)) {
        for (std::size_t i = 0; i < brandGradient.stops.size(); ++i) {
            auto &s = r.brandGradient.stops[i];
            const auto &os = o->brandGradient.stops[i];
            s.color = mix(brandGradient.stops[i].color, os.color);
            s.position =
                brandGradient.stops[i].position + (os.position - brandGradient.stops[i].position) * t;
        }
    } else if (takeOther) {
        r.brandGradient = o->brandGradient;
    }
    // Pairs are not mixed; the whole set switches at 0.5.
    r.tonePairs = takeOther ? o->tonePairs : tonePairs;
    return r;
}

std::shared_ptr<const QelThemeExtension> Tones::lerpExtension(const QelThemeExtension *other, double t) const
{
    return std::make_shared<const Tones>(lerp(other, t));
}

QelTonePair Tones::seeded(std::int64_t n) const
{
    // n % 6 keeps the sign of n and never overflows, unlike |n| for the smallest integer.
    const std::int64_t r = n % std::int64_t(tonePairs.size());
    return tonePairs[std::size_t(r < 0 ? -r : r)];
}

// The fixed indexes depend on the order of tonePairs, so reordering the pairs changes the accents.
// Green and teal share one pair.
QelTonePair Tones::accentPair(BrandAccent a) const
{
    switch (a) {
    case BrandAccent::Blue:
        return tonePairs[4];
    case BrandAccent::Green:
    case BrandAccent::Teal:
        return tonePairs[2];
    case BrandAccent::Orange:
        return tonePairs[5];
    case BrandAccent::Red:
        // Built from danger instead of a stored pair, so in a blend red changes gradually while
        // the other accents switch halfway.
        return {qelcolor::withOpacity(danger, 0.14), danger};
    case BrandAccent::Purple:
        break;
    }
    // Purple ends here, as would a value outside the enum.
    return tonePairs[0];
}

QVariantMap tonesMap(const Tones &t)
{
    QVariantMap m;
    auto put = [&m](const char *k, QelArgb c) { m.insert(QLatin1String(k), QColor::fromRgba(c)); };
    put("background", t.background);
    put("accent", t.accent);
    put("onAccent", t.onAccent);
    put("raised", t.raised);
    put("ink", t.ink);
    put("danger", t.danger);
    put("success", t.success);
    put("warning", t.warning);
    put("inkSecondary", t.inkSecondary);
    put("inkTertiary", t.inkTertiary);
    put("accentSoft", t.accentSoft);
    QVariantList pairs;
    for (const auto &p : t.tonePairs)
        pairs.append(QVariantMap{{QStringLiteral("background"), QColor::fromRgba(p.first)},
                                 {QStringLiteral("foreground"), QColor::fromRgba(p.second)}});
    m.insert(QStringLiteral("tonePairs"), pairs);
    QVariantList stops;
    for (const auto &s : t.brandGradient.stops)
        stops.append(QVariantMap{{QStringLiteral("position"), s.position},
                                 {QStringLiteral("color"), QColor::fromRgba(s.color)}});
    m.insert(QStringLiteral("brandGradient"), stops);
    return m;
}

// Throws for a currency other than CNY when the theme has no tones; CNY needs only the scheme.
QelArgb currencyTint(const QelThemeData &theme, const QString &currency)
{
    if (currency == QLatin1String("CNY"))
        return theme.scheme.primary;
    return Tones::of(theme).warning;
}

QString currencyIcon(const QString &currency)
{
    return currency == QLatin1String("CNY") ? QStringLiteral("currency_yuan") : QStringLiteral("token");
}

// The map is empty when the extensions hold no tones, so QML finds none of the keys.
QVariantMap tonesMapOf(const std::vector<std::shared_ptr<const QelThemeExtension>> &extensions)
{
    const Tones *t = Tones::find(extensions);
    return t ? tonesMap(*t) : QVariantMap();
}

QelThemeData buildQelTheme(QelBrightness brightness, const QelAppearance &appearance)
{
    const QelTokens tokens = QelTokens::derive(brightness, appearance);
    return qelThemeData(appearance, brightness, {std::make_shared<const Tones>(Tones::fromTokens(tokens))},
                        tokens);
}

} // namespace velmora
