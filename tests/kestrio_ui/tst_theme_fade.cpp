#include "kestrio_ui/qel_theme.h"

#include <QAbstractAnimation>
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
    void lerpVariant_data();
    void lerpVariant();

private:
    QelTheme *theme = QelTheme::instance();
    QelTokens light = QelTokens::derive(QelBrightness::Light, QelAppearance{});
    QelTokens dark = QelTokens::derive(QelBrightness::Dark, QelAppearance{});
    QColor background() const { return theme->tokens().value(QStringLiteral("background")).value<QColor>(); }
};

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
    fade->pause();
    // The first frame still shows the old look.
    QCOMPARE(background(), qelQColor(light.background));

    fade->setCurrentTime(99);
    const QelTokens early = light.lerp(&dark, 99.0 / 200);
    QCOMPARE(theme->tokens(), QelTheme::tokensMap(early));
    QCOMPARE(theme->tokens().value(QStringLiteral("tonePairs")),
             QelTheme::tokensMap(light).value("tonePairs"));

    fade->setCurrentTime(100);
    QCOMPARE(background(), qelQColor(qelcolor::lerp(light.background, dark.background, 0.5)));
    QCOMPARE(theme->tokens().value(QStringLiteral("tonePairs")),
             QelTheme::tokensMap(dark).value("tonePairs"));
    // Colour roles of the scheme mix too.
    const QColor surface = theme->scheme().value(QStringLiteral("surface")).value<QColor>();
    QCOMPARE(surface, qelQColor(qelcolor::lerp(qelContrastSurface(QelBrightness::Light, false),
                                               qelContrastSurface(QelBrightness::Dark, false), 0.5)));

    fade->setCurrentTime(QelTheme::kFadeMs);
    QVERIFY(!theme->fading());
    QCOMPARE(fading.count(), 2);
    QCOMPARE(theme->tokens(), QelTheme::tokensMap(dark));
    QCOMPARE(theme->scheme().value(QStringLiteral("surface")).value<QColor>(),
             qelQColor(qelContrastSurface(QelBrightness::Dark, false)));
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
    fade->pause();
    QCOMPARE(background(), halfway);
    fade->setCurrentTime(QelTheme::kFadeMs);
    QVERIFY(!theme->fading());
    QCOMPARE(theme->tokens(), QelTheme::tokensMap(light));
}

void TstThemeFade::reduceMotionMakesItInstant()
{
    theme->setReduceMotion(true);
    QSignalSpy changed(theme, &QelTheme::changed);
    QSignalSpy fading(theme, &QelTheme::fadingChanged);
    theme->setThemeMode(QelTheme::Dark);
    QVERIFY(!theme->fading());
    QCOMPARE(fading.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(theme->tokens(), QelTheme::tokensMap(dark));
    theme->setReduceMotion(false);
}

void TstThemeFade::reduceMotionMidFadeJumpsToEnd()
{
    QelAppearance pure;
    pure.pureBlack = true;
    theme->setThemeMode(QelTheme::Dark);
    theme->fadeAnimation()->setCurrentTime(QelTheme::kFadeMs);
    theme->setAppearance(pure);
    QVERIFY(theme->fading());
    theme->setReduceMotion(true);
    QVERIFY(!theme->fading());
    QCOMPARE(theme->tokens(), QelTheme::tokensMap(QelTokens::derive(QelBrightness::Dark, pure)));
}

void TstThemeFade::lerpVariant_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("colour") << QVariant(QColor(0, 0, 0)) << QVariant(QColor(200, 100, 50)) << 0.5
                            << QVariant(QColor(100, 50, 25));
    QTest::newRow("number") << QVariant(10.0) << QVariant(20.0) << 0.25 << QVariant(12.5);
    QTest::newRow("weight rounds") << QVariant(400) << QVariant(700) << 0.5 << QVariant(550);
    QTest::newRow("flag keeps before half") << QVariant(false) << QVariant(true) << 0.49 << QVariant(false);
    QTest::newRow("flag switches at half") << QVariant(false) << QVariant(true) << 0.5 << QVariant(true);
    QTest::newRow("lists of other lengths switch")
        << QVariant(QVariantList{1.0}) << QVariant(QVariantList{2.0, 3.0}) << 0.4
        << QVariant(QVariantList{1.0});
    QTest::newRow("map by key") << QVariant(QVariantMap{{"x", 0.0}})
                                << QVariant(QVariantMap{{"x", 4.0}, {"y", true}}) << 0.5
                                << QVariant(QVariantMap{{"x", 2.0}, {"y", true}});
}

void TstThemeFade::lerpVariant()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(double, t);
    QFETCH(QVariant, expected);
    QCOMPARE(qelLerpVariant(a, b, t), expected);
}

QTEST_MAIN(TstThemeFade)
#include "tst_theme_fade.moc"
