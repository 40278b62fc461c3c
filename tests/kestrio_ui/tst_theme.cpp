/*
 * Builds theme data from an appearance and the tokens derived from it, then compares roles,
 * component colours, text metrics and the extension list with fixed or derived values. Colours are
 * plain 32-bit numbers with alpha in the top byte, so no GUI application is needed. The tests go
 * through build(), except for the extension test, which calls qelThemeData itself to hand in an
 * extra extension.
 */
#include "kestrio_ui/theme.h"

#include <QTest>

using namespace velmora;

namespace {
// The same brightness and appearance feed both the tokens and the theme, so the two cannot
// disagree. Mind the order: derive takes the brightness first, qelThemeData the appearance. The
// empty braces stand for no further extensions.
QelThemeData build(QelBrightness b, const QelAppearance &a)
{
    return qelThemeData(a, b, {}, QelTokens::derive(b, a));
}
} // namespace

class TstTheme : public QObject {
    Q_OBJECT
private slots:
    void appBarOpaqueWhenSolid_data();
    void appBarOpaqueWhenSolid();
    void errorRoleMeetsTargetButBadgeKeepsDanger();
    void tokensAreTheFirstExtension();
    void bubbleDrivesPrimary();
    void textAndComponentSettings();
};

// The top byte tells the rows apart: 0xEB is 235 of 255, about 92% opaque, while the rows with
// reduced transparency or high contrast expect 0xFF.
void TstTheme::appBarOpaqueWhenSolid_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("pureBlack");
    QTest::addColumn<bool>("reduceTransparency");
    QTest::addColumn<bool>("highContrast");
    QTest::addColumn<uint>("expected");
    QTest::newRow("light") << false << false << false << false << 0xEBF7F8FCu;
    QTest::newRow("dark") << true << false << false << false << 0xEB171820u;
    QTest::newRow("pure black") << true << true << false << false << 0xEB0B0B10u;
    QTest::newRow("light reduced") << false << false << true << false << 0xFFFFFFFFu;
    QTest::newRow("dark high contrast") << true << false << false << true << 0xFF191A22u;
    QTest::newRow("pure black reduced") << true << true << true << false << 0xFF0C0C11u;
}

void TstTheme::appBarOpaqueWhenSolid()
{
    QFETCH(bool, dark);
    QFETCH(bool, pureBlack);
    QFETCH(bool, reduceTransparency);
    QFETCH(bool, highContrast);
    QFETCH(uint, expected);
    QelAppearance a;
    a.pureBlack = pureBlack;
    a.reduceTransparency = reduceTransparency;
    a.highContrast = highContrast;
    const QelThemeData t = build(dark ? QelBrightness::Dark : QelBrightness::Light, a);
    QCOMPARE(t.components.appBarBackground, expected);
    // qelContrastSurface takes just brightness and pureBlack, so the solid rows expect the same
    // surface as their translucent counterparts.
    QCOMPARE(t.scheme.surface, qelContrastSurface(t.brightness, pureBlack));
}

void TstTheme::errorRoleMeetsTargetButBadgeKeepsDanger()
{
    for (auto b : {QelBrightness::Light, QelBrightness::Dark}) {
        QelAppearance a;
        a.highContrast = true;
        const QelThemeData t = build(b, a);
        const QelTokens &tokens = QelTokens::of(t);
        // 7:1 is the WCAG AAA ratio for normal text; the error role is drawn on the surface and so
        // has to meet it in both modes.
        QVERIFY(contrastRatio(t.scheme.error, t.scheme.surface) >= 7);
        QCOMPARE(t.components.badgeFill, tokens.danger);
        QCOMPARE(t.components.badgeText, 0xFFFFFFFFu);
    }
    // In light mode the danger token itself falls short of 7:1 on white, so the two differ.
    QelAppearance hc;
    hc.highContrast = true;
    const QelThemeData light = build(QelBrightness::Light, hc);
    QVERIFY(light.scheme.error != light.components.badgeFill);
}

// An empty type of its own, so that the lookup by type has something other than the tokens to
// find.
struct Marker : QelThemeExtension {};

void TstTheme::tokensAreTheFirstExtension()
{
    const QelTokens tokens = QelTokens::derive(QelBrightness::Dark, QelAppearance{});
    const QelThemeData t =
        qelThemeData(QelAppearance{}, QelBrightness::Dark, {std::make_shared<Marker>()}, tokens);
    // One extension goes in and two come out, because qelThemeData adds the tokens itself and puts
    // them at index 0, ahead of the caller's.
    QCOMPARE(t.extensions.size(), std::size_t(2));
    QVERIFY(dynamic_cast<const QelTokens *>(t.extensions[0].get()));
    QVERIFY(t.extension<Marker>());
    QCOMPARE(QelTokens::of(t), tokens);
}

void TstTheme::bubbleDrivesPrimary()
{
    QelAppearance a;
    a.bubble = 0xFF07C160;
    const QelThemeData t = build(QelBrightness::Light, a);
    QCOMPARE(t.scheme.primary, QelTokens::of(t).accent);
    // The green has about 2.4:1 on white, so the accent must be a darker colour than the bubble
    // given, and primary has to follow that adjusted accent.
    QCOMPARE(t.scheme.primary, ensureContrast(0xFF07C160, 0xFFFFFFFF, 4.5));
    QCOMPARE(t.components.fieldFocusedBorder, t.scheme.primary);
    QCOMPARE(t.components.tabIndicator, t.scheme.primary);
    QCOMPARE(t.scheme.onPrimary, QelTokens::of(t).onAccent);
}

void TstTheme::textAndComponentSettings()
{
    const QelThemeData light = build(QelBrightness::Light, QelAppearance{});
    QCOMPARE(light.text.headlineLarge.size, 34.0);
    QCOMPARE(light.text.headlineLarge.weight, 700);
    // QCOMPARE compares doubles with a relative tolerance, so 1.4 and -0.15 need not match bit for
    // bit.
    QCOMPARE(light.text.bodyLarge.lineHeight, 1.4);
    QCOMPARE(light.text.bodySmall.lineHeight, 1.35);
    QCOMPARE(light.text.titleMedium.letterSpacing, -0.15);
    QCOMPARE(light.components.fieldFill, 0xFFEEEFF6u);
    QCOMPARE(light.scheme.surfaceContainerLow, 0xFFF0F1F7u);
    QCOMPARE(light.scheme.surfaceContainerLowest, QelTokens::light().background);
    QCOMPARE(light.components.appBarTitle.size, 17.0);
    QCOMPARE(light.components.dialogContent.color, QelTokens::light().inkSecondary);
    // Expected from the role rather than as a fixed number: the highlight is the text colour at
    // 4.5% opacity, and the dark focus colour below is primary at 20%.
    QCOMPARE(light.components.highlight, qelcolor::withOpacity(light.scheme.onSurface, 0.045));
    const QelThemeData dark = build(QelBrightness::Dark, QelAppearance{});
    QCOMPARE(dark.components.fieldFill, 0xFF21222Eu);
    QCOMPARE(dark.scheme.surfaceContainerHigh, 0xFF282A37u);
    QCOMPARE(dark.components.focus, qelcolor::withOpacity(dark.scheme.primary, 0.2));
    // The generated roles keep text readable on the surface.
    QVERIFY(contrastRatio(dark.scheme.onSurface, dark.scheme.surface) >= 7);
    QVERIFY(contrastRatio(light.scheme.onSurface, light.scheme.surface) >= 7);
}

QTEST_GUILESS_MAIN(TstTheme)
#include "tst_theme.moc"
