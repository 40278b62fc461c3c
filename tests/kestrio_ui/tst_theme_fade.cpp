/*
 * Moves the shared QelTheme instance from one look to another and checks the frames in between,
 * the fadingChanged signals and the end state. A setter starts the fade, the test takes the
 * animation from fadeAnimation() and places its clock, and tokens() and scheme() then give the
 * mixed values. As the instance outlives each test, init() first brings it back to a settled light
 * theme. The last tests call the mixing functions directly, without the theme.
 */
#include "kestrio_ui/qel_theme.h"

#include <QAbstractAnimation>

#include <cmath>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;

// The theme QML reads cross-fades between the old and the new look; the tests drive the
// animation's clock by hand instead of waiting for it.
class TstThemeFade : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fadeInterpolatesTokensAndEnds();
    void changeDuringFadeStartsFromShownFrame();
    void reduceMotionMakesItInstant();
    void reduceMotionMidFadeJumpsToEnd();
    void lerpValue_data();
    void lerpValue();
    void lerpGadgetByProperty();

private:
    // One instance serves every test in this class, so a setting changed in one test stays until
    // init() puts it back.
    QelTheme *theme = QelTheme::instance();
    // The two end points of the fades, derived from the default appearance that init() also sets;
    // another appearance there would make the comparisons fail.
    QelTokens light = QelTokens::derive(QelBrightness::Light, QelAppearance{});
    QelTokens dark = QelTokens::derive(QelBrightness::Dark, QelAppearance{});
    QColor background() const { return theme->tokens().background; }
};

// QTest calls this before each test function. Reduced motion comes first so that a fade left
// running ends and the following setters take effect at once; it goes off last, so the test's own
// change does fade.
void TstThemeFade::init()
{
    theme->setReduceMotion(true);
    theme->setAppearance(QelAppearance{});
    theme->setPlatformHighContrast(false);
    theme->setThemeMode(QelTheme::Light);
    theme->setReduceMotion(false);
    QVERIFY(!theme->fading());
    QCOMPARE(background(), qelQColor(light.background));
}

void TstThemeFade::fadeInterpolatesTokensAndEnds()
{
    QSignalSpy fading(theme, &QelTheme::fadingChanged);
    theme->setThemeMode(QelTheme::Dark);
    QVERIFY(theme->fading());
    QCOMPARE(fading.count(), 1);
    QAbstractAnimation *fade = theme->fadeAnimation();
    QCOMPARE(fade->duration(), QelTheme::kFadeMs);
    // A paused animation ignores the running timer but still accepts setCurrentTime, so each frame
    // below is exact and does not depend on machine speed.
    fade->pause();
    // The first frame still shows the old look.
    QCOMPARE(background(), qelQColor(light.background));

    // 99 / 200 = 0.495 lies just before the half: colours are already mixed while tonePairs still
    // come from the light tokens. The 200 is written out, so these numbers hold for a 200 ms
    // linear fade and must change along with kFadeMs.
    fade->setCurrentTime(99);
    const QelTokens early = light.lerp(&dark, 99.0 / 200);
    QCOMPARE(theme->tokens(), QelTokensValue::from(early));
    QCOMPARE(theme->tokens().tonePairs, QelTokensValue::from(light).tonePairs);

    // 100 / 200 = 0.5 is the first point at which the fields that cannot mix take the new value.
    fade->setCurrentTime(100);
    QCOMPARE(background(), qelQColor(qelcolor::lerp(light.background, dark.background, 0.5)));
    QCOMPARE(theme->tokens().tonePairs, QelTokensValue::from(dark).tonePairs);
    // Colour roles of the scheme mix too.
    const QColor surface = theme->scheme().surface;
    QCOMPARE(surface, qelQColor(qelcolor::lerp(qelContrastSurface(QelBrightness::Light, false),
                                               qelContrastSurface(QelBrightness::Dark, false), 0.5)));

    // Placing the clock at the full duration finishes the animation even though it was paused.
    // That gives the second fadingChanged, and the tokens must equal the dark ones exactly, with
    // no rounding left over.
    fade->setCurrentTime(QelTheme::kFadeMs);
    QVERIFY(!theme->fading());
    QCOMPARE(fading.count(), 2);
    QCOMPARE(theme->tokens(), QelTokensValue::from(dark));
    QCOMPARE(theme->scheme().surface, qelQColor(qelContrastSurface(QelBrightness::Dark, false)));
}

void TstThemeFade::changeDuringFadeStartsFromShownFrame()
{
    theme->setThemeMode(QelTheme::Dark);
    QAbstractAnimation *fade = theme->fadeAnimation();
    fade->pause();
    fade->setCurrentTime(100);
    const QColor halfway = background();
    // Back to light mid-way: the new fade starts where the old one stood.
    theme->setThemeMode(QelTheme::Light);
    QVERIFY(theme->fading());
    // The pointer was taken before the second change, so this relies on the theme reusing one
    // animation object for both fades.
    fade->pause();
    QCOMPARE(background(), halfway);
    fade->setCurrentTime(QelTheme::kFadeMs);
    QVERIFY(!theme->fading());
    QCOMPARE(theme->tokens(), QelTokensValue::from(light));
}

void TstThemeFade::reduceMotionMakesItInstant()
{
    // Set before the spies exist, so that signals from this call are not counted below.
    theme->setReduceMotion(true);
    QSignalSpy changed(theme, &QelTheme::changed);
    QSignalSpy fading(theme, &QelTheme::fadingChanged);
    theme->setThemeMode(QelTheme::Dark);
    QVERIFY(!theme->fading());
    QCOMPARE(fading.count(), 0);
    // A single notification: an instant change must not send one per frame.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(theme->tokens(), QelTokensValue::from(dark));
    theme->setReduceMotion(false);
}

void TstThemeFade::reduceMotionMidFadeJumpsToEnd()
{
    QelAppearance pure;
    pure.pureBlack = true;
    // pureBlack makes no difference to the light tokens, so the theme must first be dark for the
    // next change to have anything to fade. Placing the clock at the end settles that first fade
    // without waiting.
    theme->setThemeMode(QelTheme::Dark);
    theme->fadeAnimation()->setCurrentTime(QelTheme::kFadeMs);
    theme->setAppearance(pure);
    QVERIFY(theme->fading());
    theme->setReduceMotion(true);
    QVERIFY(!theme->fading());
    QCOMPARE(theme->tokens(), QelTokensValue::from(QelTokens::derive(QelBrightness::Dark, pure)));
}

void TstThemeFade::lerpValue_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("colour") << QVariant(QColor(0, 0, 0)) << QVariant(QColor(200, 100, 50)) << 0.5
                            << QVariant(QColor(100, 50, 25));
    // A plain mix: 10 + (20 - 10) × 0.25 = 12.5.
    QTest::newRow("number") << QVariant(10.0) << QVariant(20.0) << 0.25 << QVariant(12.5);
    QTest::newRow("weight rounds") << QVariant(400) << QVariant(700) << 0.5 << QVariant(550);
    QTest::newRow("flag keeps before half") << QVariant(false) << QVariant(true) << 0.49 << QVariant(false);
    QTest::newRow("flag switches at half") << QVariant(false) << QVariant(true) << 0.5 << QVariant(true);
    // NaN is not below 0.5, so it counts as past the half and gives the second value; mixing with
    // it would give NaN, and for a colour there is no channel number to convert that to.
    QTest::newRow("number switches when t is no number")
        << QVariant(1.0) << QVariant(3.0) << std::nan("") << QVariant(3.0);
    QTest::newRow("colour switches when t is no number")
        << QVariant(QColor(0, 0, 0)) << QVariant(QColor(200, 100, 50)) << std::nan("")
        << QVariant(QColor(200, 100, 50));
    // 200 × 1e300 fits no integer, and converting such a double to int is undefined in C++, so the
    // channels have to be limited to 255 first.
    QTest::newRow("colour stays in range far past the end")
        << QVariant(QColor(0, 0, 0)) << QVariant(QColor(200, 100, 50)) << 1e300
        << QVariant(QColor(255, 255, 255));
    // A number and a string have no value in between, so they switch at the half like a flag; at
    // 0.4 the first one still stands.
    QTest::newRow("other types switch") << QVariant(1.0) << QVariant(QStringLiteral("x")) << 0.4
                                        << QVariant(1.0);
}

void TstThemeFade::lerpValue()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(double, t);
    QFETCH(QVariant, expected);
    QCOMPARE(qelLerpValue(a, b, t), expected);
}

void TstThemeFade::lerpGadgetByProperty()
{
    // Every member of a value type mixes by its own rule, nested value types included.
    QelComponentsValue a, b;
    a.highlight = QColor(0, 0, 0);
    b.highlight = QColor(100, 200, 50);
    a.cardRadius = 10;
    b.cardRadius = 20;
    a.appBarLightIcons = false;
    b.appBarLightIcons = true;
    a.menuText.size = 14;
    b.menuText.size = 16;
    a.menuText.weight = 400;
    b.menuText.weight = 600;
    const QelComponentsValue mid = qelLerp(a, b, 0.25);
    // Blue is 50 × 0.25 = 12.5 and is expected as 12: channels lose the fraction, whereas
    // cardRadius keeps its 12.5.
    QCOMPARE(mid.highlight, QColor(25, 50, 12));
    QCOMPARE(mid.cardRadius, 12.5);
    QCOMPARE(mid.appBarLightIcons, false);
    QCOMPARE(mid.menuText.size, 14.5);
    // The nested text style mixes field by field: size 14 + 2 × 0.25 = 14.5, weight 400 + 200 ×
    // 0.25 = 450.
    QCOMPARE(mid.menuText.weight, 450);
    QCOMPARE(qelLerp(a, b, 0.5).appBarLightIcons, true);
}

QTEST_MAIN(TstThemeFade)
#include "tst_theme_fade.moc"
