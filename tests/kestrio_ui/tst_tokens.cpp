/*
 * Tests the colour maths (OKLCH conversion, luminance, the search for enough contrast) and then
 * the tokens, palettes and appearance copies that build on it. Reference colours come from a JSON
 * fixture: each table function turns one of its arrays into rows, and deriveAdjustsAgainstSurface
 * picks entries by position. Derived tokens are compared with fixed colours or with ensureContrast
 * run on the surface they must be readable on. Many colours are compared as hex text, so that a
 * failure shows readable digits.
 */
#include "kestrio_ui/appearance.h"
#include "kestrio_ui/theme.h"
#include "kestrio_ui/tokens.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

using namespace velmora;

// Test tables store their cells as meta types, which is what lets QelArgb be a column. The macro
// specialises a global template and so has to stand outside any namespace, with the type's full
// name.
Q_DECLARE_METATYPE(velmora::QelArgb)

namespace {

// Reads and parses the file anew on each call. A file that cannot be opened ends the whole run
// through qFatal, while text that is not valid JSON gives an empty object.
QJsonObject reference()
{
    QFile f(velmora::test::fixturePath(u"kit/oklab_reference.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing colour reference fixture");
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Reads the digits as alpha, red, green, blue: "FF5658E8" becomes 0xFF5658E8. Text that is no hex
// number gives 0.
QelArgb hex(const QJsonValue &v)
{
    return QelArgb(v.toString().toUInt(nullptr, 16));
}
// Padding to eight digits keeps a low alpha visible: 0x00123456 gives "00123456". Upper case
// matches the literals used in the tests.
QString hexText(QelArgb c)
{
    return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')).toUpper();
}

// Lets a test create a const appearance in one expression. The parameter is a plain function
// pointer, so a lambda passed here cannot capture anything.
QelAppearance with(void (*edit)(QelAppearance &))
{
    QelAppearance a;
    edit(a);
    return a;
}

} // namespace

class TstTokens : public QObject {
    Q_OBJECT
private slots:
    void oklchMatchesReference_data();
    void oklchMatchesReference();
    void fromOklchMatchesReference_data();
    void fromOklchMatchesReference();
    void ensureContrastMatchesReference_data();
    void ensureContrastMatchesReference();
    void luminanceAndOklabUseTheirOwnKnees();
    void deriveDefaults();
    void deriveAdjustsAgainstSurface();
    void bubbleRecoloursAccentOnly();
    void pureBlackOnlyInDark();
    void glassIsOpaqueWhenSolid();
    void unreachableContrastStopsAtTheEnd();
    void lerpSwitchesDiscreteFieldsAtHalf_data();
    void lerpSwitchesDiscreteFieldsAtHalf();
    void lerpFadesUnmatchedShadows();
    void accentPairs();
    void brandGradient();
    void tokensOfThemeWithoutExtension();
    void appearanceCopyWith();
    void palettes();
};

void TstTokens::oklchMatchesReference_data()
{
    QTest::addColumn<QelArgb>("color");
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("hue");
    for (const auto v : reference()[QStringLiteral("oklch")].toArray()) {
        const QJsonObject o = v.toObject();
        QTest::newRow(qPrintable(o[QStringLiteral("color")].toString()))
            << hex(o[QStringLiteral("color")]) << o[QStringLiteral("lightness")].toDouble()
            << o[QStringLiteral("chroma")].toDouble() << o[QStringLiteral("hue")].toDouble();
    }
}

void TstTokens::oklchMatchesReference()
{
    QFETCH(QelArgb, color);
    QFETCH(double, lightness);
    QFETCH(double, chroma);
    QFETCH(double, hue);
    const QelOklch o = QelOklch::fromColor(color);
    // Lightness and chroma are small numbers around 0 to 1 and get a tighter limit than hue, which
    // is in degrees.
    QVERIFY(std::abs(o.lightness - lightness) < 1e-9);
    QVERIFY(std::abs(o.chroma - chroma) < 1e-9);
    // Hue is meaningless without chroma.
    if (chroma > 1e-6)
        QVERIFY2(std::abs(o.hue - hue) < 1e-6, qPrintable(QString::number(o.hue)));
    // Checked for greys too: even where the hue has no meaning it must stay within 0 up to but not
    // including 360.
    QVERIFY(o.hue >= 0 && o.hue < 360);
}

void TstTokens::fromOklchMatchesReference_data()
{
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("hue");
    QTest::addColumn<QelArgb>("expected");
    for (const auto v : reference()[QStringLiteral("fromOklch")].toArray()) {
        const QJsonObject o = v.toObject();
        QTest::newRow(qPrintable(o[QStringLiteral("color")].toString()))
            << o[QStringLiteral("lightness")].toDouble() << o[QStringLiteral("chroma")].toDouble()
            << o[QStringLiteral("hue")].toDouble() << hex(o[QStringLiteral("color")]);
    }
}

void TstTokens::fromOklchMatchesReference()
{
    QFETCH(double, lightness);
    QFETCH(double, chroma);
    QFETCH(double, hue);
    QFETCH(QelArgb, expected);
    // The result is rounded to 8-bit channels, so an exact match is the right test here, with no
    // tolerance.
    QCOMPARE(hexText(QelColors::fromOklch({lightness, chroma, hue})), hexText(expected));
}

void TstTokens::ensureContrastMatchesReference_data()
{
    QTest::addColumn<QelArgb>("color");
    QTest::addColumn<QelArgb>("background");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QelArgb>("expected");
    for (const auto v : reference()[QStringLiteral("ensureContrast")].toArray()) {
        const QJsonObject o = v.toObject();
        // The minimum is part of the row name because the same pair of colours can appear with
        // different targets.
        const QString name = o[QStringLiteral("color")].toString() + QLatin1Char('/') +
                             o[QStringLiteral("background")].toString() + QLatin1Char('/') +
                             QString::number(o[QStringLiteral("minimum")].toDouble());
        QTest::newRow(qPrintable(name))
            << hex(o[QStringLiteral("color")]) << hex(o[QStringLiteral("background")])
            << o[QStringLiteral("minimum")].toDouble() << o[QStringLiteral("ratio")].toDouble()
            << hex(o[QStringLiteral("result")]);
    }
}

void TstTokens::ensureContrastMatchesReference()
{
    QFETCH(QelArgb, color);
    QFETCH(QelArgb, background);
    QFETCH(double, minimum);
    QFETCH(double, ratio);
    QFETCH(QelArgb, expected);
    // The ratio is plain floating-point arithmetic and gets a tiny tolerance; the adjusted colour
    // on the next line must match to the byte.
    QVERIFY(std::abs(contrastRatio(color, background) - ratio) < 1e-12);
    QCOMPARE(hexText(ensureContrast(color, background, minimum)), hexText(expected));
}

void TstTokens::luminanceAndOklabUseTheirOwnKnees()
{
    // No 8-bit value falls between the knees 0.03928 and 0.04045 (10/255 and 11/255 straddle both),
    // so both decodings agree on channel bytes: 10 is on the linear part, 11 on the power curve.
    const double c10 = 10 / 255.0;
    const double c11 = 11 / 255.0;
    // For a grey the channel weights 0.2126, 0.7152 and 0.0722 add up to 1, so the luminance is
    // simply the decoded channel. 10/255 = 0.0392 is below both knees and is divided by 12.92;
    // 11/255 = 0.0431 is above both.
    QCOMPARE(relativeLuminance(0xFF0A0A0A), c10 / 12.92);
    QCOMPARE(relativeLuminance(0xFF0B0B0B), std::pow((c11 + 0.055) / 1.055, 2.4));
    // For greys OKLab lightness is the cube root of the linear value.
    QVERIFY(std::abs(QelOklch::fromColor(0xFF0A0A0A).lightness - std::cbrt(c10 / 12.92)) < 1e-6);
    QVERIFY(std::abs(QelOklch::fromColor(0xFF0B0B0B).lightness -
                     std::cbrt(std::pow((c11 + 0.055) / 1.055, 2.4))) < 1e-6);
    // A grey has no chroma in theory; the limit leaves room for rounding in the matrix constants.
    QVERIFY(QelOklch::fromColor(0xFF808080).chroma < 1e-6);
}

void TstTokens::deriveDefaults()
{
    const QelTokens &light = QelTokens::light();
    QCOMPARE(hexText(light.accent), QStringLiteral("FF5658E8"));
    // 5.31:1 on white is above the 4.5:1 that WCAG AA asks for normal text.
    QVERIFY(std::abs(contrastRatio(light.accent, 0xFFFFFFFF) - 5.31) < 0.01);
    QCOMPARE(light.onAccent, 0xFFFFFFFFu);
    QCOMPARE(light.background, 0xFFF3F4F9u);
    QCOMPARE(light.glass, 0xD6F9FAFEu);
    QVERIFY(!light.solid);
    QCOMPARE(light, QelTokens::derive(QelBrightness::Light, QelAppearance{}));

    const QelTokens &dark = QelTokens::dark();
    // The light accent reaches just about 3.3:1 on this dark surface, so the dark theme needs a
    // different, lighter one, and with it dark ink on top instead of white.
    QVERIFY(contrastRatio(dark.accent, 0xFF191A22) >= 4.5);
    QVERIFY(dark.accent != 0xFF5658E8u);
    QCOMPARE(dark.onAccent, 0xFF0E0F15u);
    QCOMPARE(dark, QelTokens::derive(QelBrightness::Dark, QelAppearance{}));
    // The number of card shadows differs between the modes, a case that lerpFadesUnmatchedShadows
    // depends on.
    QCOMPARE(dark.cardShadow.size(), std::size_t(1));
    QCOMPARE(light.overlayShadow.size(), std::size_t(2));
}

void TstTokens::deriveAdjustsAgainstSurface()
{
    // Entries are taken by index: 1 is the default accent on dark, 2 the high-contrast accent on
    // light, 3 the red-green danger colour. Inserting a fixture entry before these shifts the
    // expected values, so new ones belong at the end.
    const QJsonArray ref = reference()[QStringLiteral("ensureContrast")].toArray();
    auto expected = [&](int i) { return hexText(hex(ref[i].toObject()[QStringLiteral("result")])); };
    QCOMPARE(hexText(QelTokens::dark().accent), expected(1));

    const QelTokens hc =
        QelTokens::derive(QelBrightness::Light, with([](QelAppearance &a) { a.highContrast = true; }));
    QCOMPARE(hexText(hc.accent), expected(2));
    QVERIFY(contrastRatio(hc.accent, 0xFFFFFFFF) >= 7);
    QVERIFY(hc.solid);
    // High contrast also strengthens lines and secondary text: the hairline alpha 0x40 is 64 of
    // 255, about 25%.
    QCOMPARE(hc.hairline, 0x40141826u);
    QCOMPARE(hc.inkSecondary, 0xFF45454Fu);

    const QelTokens rg = QelTokens::derive(
        QelBrightness::Dark, with([](QelAppearance &a) { a.colorVision = QelColorVision::RedGreen; }));
    QCOMPARE(hexText(rg.danger), expected(3));
    // Measured against white rather than the dark surface, because white text sits on the danger
    // colour, as in the badge.
    QVERIFY(contrastRatio(rg.danger, 0xFFFFFFFF) >= 3);
    QCOMPARE(rg.success, 0xFF56B4E9u);
    QCOMPARE(rg.warning, 0xFFF0C04Au);
}

void TstTokens::bubbleRecoloursAccentOnly()
{
    const QelAppearance withBubble = with([](QelAppearance &a) { a.bubble = 0xFFF07C1E; });
    for (auto b : {QelBrightness::Light, QelBrightness::Dark}) {
        const QelTokens plain = QelTokens::derive(b, QelAppearance{});
        const QelTokens bubbled = QelTokens::derive(b, withBubble);
        QVERIFY(bubbled.accent != plain.accent);
        // The soft accent ignores the bubble colour; just the strong accent and the ink on it may
        // change.
        QCOMPARE(bubbled.accentSoft, plain.accentSoft);
        QCOMPARE(bubbled.accent, ensureContrast(0xFFF07C1E, qelContrastSurface(b, false), 4.5));
        // Removing the bubble must lead back to the plain tokens in full, which shows that nothing
        // else was altered by it.
        QelAppearance cleared = withBubble;
        cleared.bubble.reset();
        QCOMPARE(QelTokens::derive(b, cleared), plain);
    }
    // onAccent follows whichever of white and dark ink contrasts more.
    const QelTokens light = QelTokens::derive(QelBrightness::Light, withBubble);
    // The >= settles a tie in favour of white.
    const bool white = contrastRatio(light.accent, 0xFFFFFFFF) >= contrastRatio(light.accent, 0xFF0E0F15);
    QCOMPARE(light.onAccent, white ? 0xFFFFFFFFu : 0xFF0E0F15u);
}

void TstTokens::pureBlackOnlyInDark()
{
    const QelAppearance pure = with([](QelAppearance &a) { a.pureBlack = true; });
    // In light mode the switch has no effect at all: the tokens equal the default light ones field
    // for field.
    QCOMPARE(QelTokens::derive(QelBrightness::Light, pure), QelTokens::light());
    const QelTokens dark = QelTokens::derive(QelBrightness::Dark, pure);
    QCOMPARE(dark.background, 0xFF000000u);
    QCOMPARE(dark.surface, 0xFF141419u);
    QCOMPARE(dark.raised, 0xFF16171Fu);
    QCOMPARE(dark.glass, 0xC4101014u);
    QCOMPARE(dark.ink, QelTokens::dark().ink);
    // Contrast is measured against 0xFF0C0C11, which is neither the black background nor the
    // surface token above. Using one of those instead could give a slightly different accent.
    QCOMPARE(dark.accent, ensureContrast(kQelDefaultSeed, 0xFF0C0C11, 4.5));
}

void TstTokens::glassIsOpaqueWhenSolid()
{
    const QelTokens t =
        QelTokens::derive(QelBrightness::Dark, with([](QelAppearance &a) { a.reduceTransparency = true; }));
    QVERIFY(t.solid);
    QCOMPARE(qelcolor::alpha(t.glass), 255);
    // The glass colour has alpha 0xC4, 196 of 255 or about 77%. Laying it over the surface gives
    // an opaque colour close to what the translucent one shows there, instead of merely raising
    // its alpha.
    QCOMPARE(t.glass, qelcolor::alphaBlend(0xC41B1C26, 0xFF191A22));
    // The translucent hairline of the normal contrast stays.
    QCOMPARE(t.hairline, 0x18FFFFFFu);
}

// 21:1 is the highest ratio there is, black on white: (1 + 0.05) / (0 + 0.05). On 0xFF808080 even
// white gives about 3.9:1, so the search has to stop at the end of its range rather than go on
// looking.
void TstTokens::unreachableContrastStopsAtTheEnd()
{
    // Nothing reaches 21:1 on mid grey: the lighter walk ends at white, the best it found.
    QCOMPARE(hexText(ensureContrast(0xFF808080, 0xFF808080, 21)), QStringLiteral("FFFFFFFF"));
    // On a light background the walk goes darker and ends at black.
    QCOMPARE(hexText(ensureContrast(0xFFC0C0C0, 0xFFE0E0E0, 21)), QStringLiteral("FF000000"));
    // Already enough: returned untouched, not re-encoded.
    QCOMPARE(ensureContrast(0x80123456, 0xFFFFFFFF, 1), 0x80123456u);
}

void TstTokens::lerpSwitchesDiscreteFieldsAtHalf_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("takesOther");
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("0.49") << 0.49 << false;
    QTest::newRow("0.5") << 0.5 << true;
    QTest::newRow("1") << 1.0 << true;
    // NaN is not below 0.5, so the discrete fields come from the other side, as they do from the
    // half onwards.
    QTest::newRow("nan") << std::nan("") << true;
}

void TstTokens::lerpSwitchesDiscreteFieldsAtHalf()
{
    QFETCH(double, t);
    QFETCH(bool, takesOther);
    const QelTokens &a = QelTokens::light();
    // High contrast makes this side solid while the light default is not, so the check on solid
    // below can tell which side was taken.
    const QelTokens b =
        QelTokens::derive(QelBrightness::Dark, with([](QelAppearance &x) { x.highContrast = true; }));
    const QelTokens r = a.lerp(&b, t);
    QCOMPARE(r.tonePairs == b.tonePairs, takesOther);
    QCOMPARE(r.solid, takesOther ? b.solid : a.solid);
    // Colours are mixed in between, so the background equals one side just at the two ends.
    if (t == 0.0)
        QCOMPARE(r.background, a.background);
    if (t == 1.0)
        QCOMPARE(r.background, b.background);
    // An extension of another type cannot be mixed in, so the tokens come back unchanged whatever
    // t is, even at 1.
    QelThemeExtension other;
    QCOMPARE(a.lerp(&other, t), a);
}

void TstTokens::lerpFadesUnmatchedShadows()
{
    const QelTokens &light = QelTokens::light();
    const QelTokens &dark = QelTokens::dark();
    const QelTokens mid = light.lerp(&dark, 0.5);
    // Light has two card shadows and dark has one. The longer list sets the length, and the shadow
    // without a partner fades away instead of vanishing at once: at 0.5 its blur is down to 1.5.
    QCOMPARE(mid.cardShadow.size(), std::size_t(2));
    QCOMPARE(mid.cardShadow[1].blur, 1.5);
    // 255 × 0.5 = 127.5 becomes 0x7F, 127: the fraction is dropped, not rounded up.
    QCOMPARE(qelcolor::lerp(0xFF000000, 0xFFFFFFFF, 0.5), 0xFF7F7F7Fu);
    QCOMPARE(light.lerp(&dark, 1.0).cardShadow[0], dark.cardShadow[0]);
}

void TstTokens::accentPairs()
{
    // Pointers, because a list of the objects themselves would copy both token sets.
    for (const QelTokens *t : {&QelTokens::light(), &QelTokens::dark()}) {
        QCOMPARE(t->accentPair(QelAccent::Green), t->accentPair(QelAccent::Teal));
        // The accents refer to tonePairs by position, 0 for purple, 4 for blue and 5 for orange,
        // so reordering that list changes their colours.
        QCOMPARE(t->accentPair(QelAccent::Blue), t->tonePairs[4]);
        QCOMPARE(t->accentPair(QelAccent::Orange), t->tonePairs[5]);
        QCOMPARE(t->accentPair(QelAccent::Purple), t->tonePairs[0]);
        // Red is built from the danger token instead of a tone pair, so it follows whatever
        // changes danger, such as the colour vision setting. The first colour is the same red at
        // 14% opacity, the second the red itself.
        const QelTonePair red = t->accentPair(QelAccent::Red);
        QCOMPARE(red.second, t->danger);
        QCOMPARE(red.first, (t->danger & 0x00FFFFFFu) | 0x24000000u); // round(0.14 × 255) = 36
    }
    QCOMPARE(QelTokens::dark().tonePairs[1], QelTonePair(0xFF4A2A1C, 0xFFFFCBB0));
}

void TstTokens::brandGradient()
{
    for (const QelTokens *t : {&QelTokens::light(), &QelTokens::dark()}) {
        const QelGradient g = t->brandGradient();
        QCOMPARE(g.stops.size(), std::size_t(3));
        QCOMPARE(g.stops[1].position, 0.5);
        // The stops must be opaque: the contrast of text on a translucent stop would depend on
        // whatever lies beneath it.
        for (const auto &s : g.stops)
            QCOMPARE(qelcolor::alpha(s.color), 255);
        // One ink has to serve three different stops, and 4.5:1 may be out of reach on some of
        // them. The rule is therefore either 4.5:1 or at least no worse than the ink it started
        // from.
        const QelArgb readable = t->readableOnBrand(t->inkTertiary);
        for (const auto &s : g.stops)
            QVERIFY(contrastRatio(readable, s.color) >= 4.5 ||
                    contrastRatio(readable, s.color) >= contrastRatio(t->inkTertiary, s.color));
    }
    QVERIFY(!QelTokens::light().isDark());
    QVERIFY(QelTokens::dark().isDark());
    // Light stops are pale tints over white, dark ones deep tints over the dark surface.
    QVERIFY(relativeLuminance(QelTokens::light().brandGradient().stops[0].color) > 0.5);
    QVERIFY(relativeLuminance(QelTokens::dark().brandGradient().stops[0].color) < 0.1);
}

void TstTokens::tokensOfThemeWithoutExtension()
{
    QelThemeData theme;
    theme.brightness = QelBrightness::Dark;
    // The addresses are compared, not the values: without an extension, of() hands out the shared
    // default for the theme's brightness and not a new copy.
    QCOMPARE(&QelTokens::of(theme), &QelTokens::dark());
    theme.brightness = QelBrightness::Light;
    QCOMPARE(&QelTokens::of(theme), &QelTokens::light());
    const QelTokens hc =
        QelTokens::derive(QelBrightness::Light, with([](QelAppearance &a) { a.highContrast = true; }));
    // The appearance is the default one while the tokens are high contrast, so this passes only if
    // of() returns the tokens handed in rather than deriving them again.
    const QelThemeData built = qelThemeData(QelAppearance{}, QelBrightness::Light, {}, hc);
    QCOMPARE(QelTokens::of(built), hc);
    // The arguments go by position, secondary ink first and tertiary second. Putting both back
    // must restore equality, which shows that the copy changed no other field.
    const QelTokens copy = hc.copyWith(0xFF111111, 0xFF222222);
    QCOMPARE(copy.inkSecondary, 0xFF111111u);
    QCOMPARE(copy.inkTertiary, 0xFF222222u);
    QCOMPARE(copy.copyWith(hc.inkSecondary, hc.inkTertiary), hc);
}

void TstTokens::appearanceCopyWith()
{
    const QelAppearance a = with([](QelAppearance &x) {
        x.seed = 0xFF123456;
        x.bubble = 0xFF654321;
        x.highContrast = true;
        x.colorVision = QelColorVision::BlueYellow;
    });
    // A change left unset means keep the value, so empty changes must give an equal copy.
    QCOMPARE(a.copyWith({}), a);
    QelAppearance::Changes both;
    both.bubble = 0xFFABCDEF;
    // As an unset bubble already means keep it, removal needs a flag of its own, and the flag wins
    // over a new colour given at the same time.
    both.clearBubble = true;
    QVERIFY(!a.copyWith(both).bubble.has_value());
    QelAppearance::Changes flip;
    // An explicit false has to count as a change and must not be mistaken for an unset field.
    flip.highContrast = false;
    const QelAppearance flipped = a.copyWith(flip);
    QVERIFY(!flipped.highContrast);
    flip.highContrast = true;
    QCOMPARE(flipped.copyWith(flip), a);
    QCOMPARE(qelColorVisionFromName("redGreen"), std::optional(QelColorVision::RedGreen));
    // Names are matched with their case, and an unknown one gives no value instead of a default.
    QCOMPARE(qelColorVisionFromName("RedGreen"), std::nullopt);
}

void TstTokens::palettes()
{
    QCOMPARE(QelPalette::all().size(), std::size_t(8));
    // The first palette entry carries the default seed, so reordering the list breaks this.
    QCOMPARE(QelPalette::all().front().color, kQelDefaultSeed);
    QCOMPARE(QelPalette::byId("graphite")->color, 0xFF5B6472u);
    // Ids that are not in the list, empty or in the wrong case give an empty result, so callers
    // have to test it before use.
    QVERIFY(!QelPalette::byId("custom"));
    QVERIFY(!QelPalette::byId(""));
    QVERIFY(!QelPalette::byId("Indigo"));
    QCOMPARE(QelPalette::forSeed(0xFF07C160)->id, std::string_view("green"));
    // All 32 bits count: the same green with alpha 0xFE instead of 0xFF matches no palette.
    QVERIFY(!QelPalette::forSeed(0xFE07C160));
}

QTEST_GUILESS_MAIN(TstTokens)
#include "tst_tokens.moc"
