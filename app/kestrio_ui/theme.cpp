/*
 * Builds a complete QelThemeData from a seed colour, the appearance settings and a token set.
 * qelThemeData derives a tonal scheme from the seed, overrides some roles with token values, and
 * only then fills text styles and component settings. That order matters, because the component
 * colours read the overridden scheme. Component settings not assigned here keep the defaults of
 * their field table. The tokens also travel inside the theme as an extension, which is how
 * QelTokens::of gets them back.
 */
#include "kestrio_ui/theme.h"

#include <algorithm>
#include <cmath>

namespace velmora {

using namespace qelcolor;

namespace {

// Tones interpolate between the normal (contrast 0) and the strong (contrast 1) choice.
double tone(double normal, double strong, double level)
{
    // From 0.50 to 0.38, level 0.5 gives 0.44. The level is not clamped, so a value outside 0 to 1
    // would overshoot both ends.
    return normal + (strong - normal) * level;
}

QelTextTheme defaultTextTheme(QelArgb onSurface)
{
    // The twelve styles share one colour; a caller that needs another overwrites color on its own
    // copy.
    auto s = [onSurface](double size, int weight, double ls, double lh) {
        return QelTextStyle{size, weight, ls, lh, onSurface};
    };
    QelTextTheme t;
    t.headlineLarge = s(32, 400, 0, 1.25);
    t.headlineMedium = s(28, 400, 0, 1.29);
    t.headlineSmall = s(24, 400, 0, 1.33);
    t.titleLarge = s(22, 400, 0, 1.27);
    t.titleMedium = s(16, 500, 0.15, 1.5);
    t.titleSmall = s(14, 500, 0.1, 1.43);
    t.bodyLarge = s(16, 400, 0.5, 1.5);
    t.bodyMedium = s(14, 400, 0.25, 1.43);
    t.bodySmall = s(12, 400, 0.4, 1.33);
    t.labelLarge = s(14, 500, 0.1, 1.43);
    t.labelMedium = s(12, 500, 0.5, 1.33);
    t.labelSmall = s(11, 500, 0.5, 1.45);
    return t;
}

// A size or weight of 0 keeps the old value, so (headlineMedium, 0, 700, -0.5) stays at size 28.
// Letter spacing is written every time because 0 is a real spacing; callers that want the old one
// pass it back in. Line height and colour carry over.
QelTextStyle with(QelTextStyle s, double size, int weight, double ls)
{
    if (size > 0)
        s.size = size;
    if (weight > 0)
        s.weight = weight;
    s.letterSpacing = ls;
    return s;
}

} // namespace

QelColorScheme qelSeedScheme(QelArgb seed, QelBrightness brightness, double level)
{
    const QelOklch o = QelOklch::fromColor(seed);
    const double h = o.hue;
    // The cap limits how vivid the seeded roles get; the factors below scale this capped value,
    // not the seed's own chroma.
    const double c = std::min(o.chroma, 0.2);
    const bool dark = brightness == QelBrightness::Dark;
    auto at = [&](double l, double chroma, double hue) { return QelColors::fromOklch({l, chroma, hue}); };
    // The arguments run light normal, light strong, dark normal, dark strong, and only the pair
    // for the current brightness is blended.
    auto L = [&](double lightNormal, double lightStrong, double darkNormal, double darkStrong) {
        return dark ? tone(darkNormal, darkStrong, level) : tone(lightNormal, lightStrong, level);
    };
    // Neutral roles keep a trace of the seed's hue. With c at 0.1 the two products are 0.008 and
    // 0.016; at 0.2 they would be 0.016 and 0.032, so the limits 0.012 and 0.025 apply. A grey
    // seed gives grey neutrals.
    const double neutral = std::min(c * 0.08, 0.012);
    const double neutralVariant = std::min(c * 0.16, 0.025);
    const double secondaryHue = h;
    // The error roles use this hue and their own chroma values, so the seed has no influence on
    // them.
    const double errorHue = 27;

    QelColorScheme s;
    s.primary = at(L(0.50, 0.38, 0.80, 0.90), c, h);
    // An "on" role sits at the far end of the lightness scale from its fill: 1.0 on 0.50 in light,
    // 0.25 on 0.80 in dark. Level 1 widens this to 1.0 on 0.38 and 0.12 on 0.90.
    s.onPrimary = at(L(1.0, 1.0, 0.25, 0.12), c * 0.3, h);
    // Containers change sides at level 1: the light one drops from 0.90 to 0.42 while its text
    // rises from 0.28 to 1.0. Change the two lines together.
    s.primaryContainer = at(L(0.90, 0.42, 0.36, 0.82), c * 0.45, h);
    s.onPrimaryContainer = at(L(0.28, 1.0, 0.92, 0.10), c * 0.6, h);
    s.secondary = at(L(0.50, 0.38, 0.80, 0.90), c * 0.3, secondaryHue);
    s.onSecondary = at(L(1.0, 1.0, 0.25, 0.12), c * 0.1, secondaryHue);
    s.secondaryContainer = at(L(0.91, 0.45, 0.36, 0.82), c * 0.2, secondaryHue);
    s.onSecondaryContainer = at(L(0.28, 1.0, 0.92, 0.10), c * 0.25, secondaryHue);
    s.error = at(L(0.55, 0.40, 0.78, 0.90), 0.19, errorHue);
    s.onError = at(L(1.0, 1.0, 0.28, 0.12), 0.05, errorHue);
    s.errorContainer = at(L(0.92, 0.45, 0.38, 0.82), 0.06, errorHue);
    s.onErrorContainer = at(L(0.30, 1.0, 0.92, 0.10), 0.1, errorHue);
    // Surface fills have equal normal and strong tones, so extra contrast comes from the text and
    // outline roles instead.
    s.surface = at(L(0.985, 0.985, 0.18, 0.18), neutral, h);
    s.onSurface = at(L(0.22, 0.12, 0.93, 1.0), neutral, h);
    s.onSurfaceVariant = at(L(0.45, 0.28, 0.80, 0.95), neutralVariant, h);
    // From Lowest to Highest the containers move away from the page tone: light ones darken from
    // 1.0 to 0.92, dark ones lighten from 0.14 to 0.29.
    s.surfaceContainerLowest = at(L(1.0, 1.0, 0.14, 0.14), neutral, h);
    s.surfaceContainerLow = at(L(0.965, 0.965, 0.21, 0.21), neutral, h);
    s.surfaceContainer = at(L(0.95, 0.95, 0.23, 0.23), neutral, h);
    s.surfaceContainerHigh = at(L(0.935, 0.935, 0.26, 0.26), neutral, h);
    s.surfaceContainerHighest = at(L(0.92, 0.92, 0.29, 0.29), neutral, h);
    s.outline = at(L(0.60, 0.40, 0.65, 0.85), neutralVariant, h);
    s.outlineVariant = at(L(0.85, 0.55, 0.40, 0.70), neutralVariant, h);
    s.inverseSurface = at(L(0.28, 0.28, 0.92, 0.92), neutral, h);
    s.onInverseSurface = at(L(0.95, 1.0, 0.28, 0.15), neutral, h);
    // At level 0 this equals the primary of the opposite brightness, 0.80 in light and 0.50 in
    // dark.
    s.inversePrimary = at(L(0.80, 0.85, 0.50, 0.40), c, h);
    s.shadow = 0xFF000000;
    s.scrim = 0xFF000000;
    return s;
}

QelThemeData qelThemeData(const QelAppearance &appearance, QelBrightness brightness,
                          std::vector<std::shared_ptr<const QelThemeExtension>> extra,
                          const QelTokens &tokens)
{
    const bool dark = brightness == QelBrightness::Dark;
    // The black setting has no effect on this flag in a light theme.
    const bool pure = dark && appearance.pureBlack;
    const QelArgb s = qelContrastSurface(brightness, appearance.pureBlack);
    const double target = qelContrastTarget(appearance.highContrast);

    QelThemeData theme;
    theme.brightness = brightness;
    theme.appearance = appearance;

    QelColorScheme &cs = theme.scheme;
    cs = qelSeedScheme(appearance.seed, brightness, appearance.highContrast ? 1.0 : 0.0);
    // Roles not assigned in this block, such as onSurface, the outlines and primaryContainer, keep
    // their seeded values.
    cs.primary = tokens.accent;
    cs.onPrimary = tokens.onAccent;
    cs.surface = s;
    cs.surfaceContainerLowest = tokens.background;
    cs.surfaceContainerLow = dark ? 0xFF21222D : 0xFFF0F1F7;
    cs.surfaceContainerHigh = dark ? 0xFF282A37 : 0xFFE9EBF4;
    // The contrast is worked out against s, the final surface, not the seeded one.
    cs.error = ensureContrast(tokens.danger, s, target);

    // The component styles below start from base, not from tt, so the tighter spacing and new
    // weights given to tt do not reach them.
    const QelTextTheme base = defaultTextTheme(cs.onSurface);
    QelTextTheme &tt = theme.text;
    tt = base;
    tt.headlineLarge = with(base.headlineLarge, 34, 700, -0.8);
    tt.headlineMedium = with(base.headlineMedium, 0, 700, -0.5);
    tt.titleLarge = with(base.titleLarge, 20, 600, -0.2);
    tt.titleMedium = with(base.titleMedium, 0, 600, -0.15);
    tt.bodyLarge = with(base.bodyLarge, 17, 0, 0);
    // with() would leave the base line height of 1.5, hence the separate assignment.
    tt.bodyLarge.lineHeight = 1.4;
    tt.bodyMedium = with(base.bodyMedium, 14, 0, 0);
    tt.bodyMedium.lineHeight = 1.4;
    tt.bodySmall = with(base.bodySmall, 12, 0, 0);
    tt.bodySmall.lineHeight = 1.35;

    QelComponentTheme &c = theme.components;
    c.pageBackground = tokens.background;
    // Tinting with onSurface darkens a light theme and lightens a dark one; the dark variant uses
    // the higher opacity.
    c.highlight = withOpacity(cs.onSurface, dark ? 0.07 : 0.045);
    c.hover = withOpacity(cs.onSurface, dark ? 0.05 : 0.03);
    c.focus = withOpacity(cs.primary, dark ? 0.2 : 0.12);
    c.cursor = cs.primary;
    c.selection = withOpacity(cs.primary, 0.24);

    // Solid tokens get the opaque surface. Otherwise the alpha is 0xEB, about 92 percent, so some
    // of the content behind shows through.
    c.appBarBackground = tokens.solid ? s : (dark ? (pure ? 0xEB0B0B10 : 0xEB171820) : 0xEBF7F8FC);
    c.appBarBorder = tokens.hairline;
    c.appBarTitle = with(base.titleMedium, 17, 600, -0.2);
    c.appBarLightIcons = dark;

    c.navBarBackground = cs.surface;
    c.navIndicator = cs.primaryContainer;
    c.navLabel = with(base.labelMedium, 0, 600, base.labelMedium.letterSpacing);
    c.railBackground = cs.surface;
    c.railSelectedIcon = cs.primary;
    c.railIcon = cs.onSurfaceVariant;

    c.listIcon = cs.onSurfaceVariant;
    // Base styles carry onSurface, so secondary text has to be recoloured after the copy;
    // appBarTitle is left as it is and stays onSurface.
    c.listSubtitle = base.bodySmall;
    c.listSubtitle.color = tokens.inkSecondary;
    c.listTrailing = with(base.bodyLarge, 17, 0, 0);
    c.listTrailing.lineHeight = 1.4;
    c.listTrailing.color = tokens.inkSecondary;

    c.cardFill = cs.surface;
    c.cardBorder = tokens.hairline;

    c.fieldFill = dark ? 0xFF21222E : 0xFFEEEFF6;
    c.fieldBorder = tokens.hairline;
    c.fieldFocusedBorder = cs.primary;
    // The unfocused border is the same error colour at 75 percent, so focus shows as a stronger
    // line.
    c.fieldErrorBorder = withOpacity(cs.error, 0.75);
    c.fieldFocusedErrorBorder = cs.error;

    c.filledButtonText = with(base.titleMedium, 0, 600, base.titleMedium.letterSpacing);
    c.outlinedButtonText = with(base.titleSmall, 0, 600, base.titleSmall.letterSpacing);
    c.outlinedBorder = tokens.hairline;

    c.chipBorder = tokens.hairline;
    c.divider = withOpacity(cs.outlineVariant, dark ? 0.36 : 0.44);

    c.sheetFill = cs.surface;
    c.sheetHandle = withOpacity(cs.outlineVariant, 0.7);

    c.dialogFill = cs.surface;
    c.dialogBorder = tokens.hairline;
    c.dialogTitle = with(base.titleMedium, 17, 600, base.titleMedium.letterSpacing);
    c.dialogContent = with(base.bodyLarge, 17, 0, 0);
    c.dialogContent.lineHeight = 1.5;
    c.dialogContent.color = tokens.inkSecondary;

    c.menuFill = cs.surface;
    c.menuBorder = tokens.hairline;
    c.menuShadow = 0x2A090C1C;
    c.menuText = with(base.bodyLarge, 15, 0, 0);

    c.tabIndicator = cs.primary;
    c.tabSelectedLabel = cs.primary;
    c.tabLabel = tokens.inkSecondary;
    c.tabDivider = tokens.hairline;

    c.expansionIcon = tokens.inkSecondary;
    c.expansionTitle = cs.onSurface;

    c.tooltipFill = cs.inverseSurface;
    c.tooltipText = base.bodySmall;
    // The tooltip fill is the inverse surface, on which the inherited onSurface would be hard to
    // read.
    c.tooltipText.color = cs.onInverseSurface;

    c.pickerFill = cs.surface;
    c.pickerBorder = tokens.hairline;

    c.sliderOverlay = withOpacity(cs.primary, 0.12);
    // Badges keep the token itself, not the adjusted error role.
    c.badgeFill = tokens.danger;
    c.badgeText = 0xFFFFFFFF;

    // extension() returns the first match, so putting the tokens in front makes this set win over
    // another in extra. They are copied, so the caller's object need not outlive the theme.
    theme.extensions.push_back(std::make_shared<const QelTokens>(tokens));
    for (auto &e : extra)
        theme.extensions.push_back(std::move(e));
    return theme;
}

const QelTokens &QelTokens::of(const QelThemeData &theme)
{
    // The reference points into the theme's extension, so it must not outlive the last owner of
    // that object. A theme put together without qelThemeData may hold no tokens and gets the set
    // for its brightness.
    if (const auto *t = theme.extension<QelTokens>())
        return *t;
    return theme.brightness == QelBrightness::Dark ? dark() : light();
}

} // namespace velmora
