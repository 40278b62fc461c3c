#include "design/avatar.h"
#include "design/design_qml.h"
#include "design/tones.h"
#include "kestrio_ui/appearance.h"
#include "kestrio_ui/qel_theme.h"

#include <QAbstractAnimation>
#include <QColor>
#include <QTest>

#include <cmath>
#include <limits>

using namespace velmora;

Q_DECLARE_METATYPE(QelTonePair)

namespace {
const Tones &tonesOf(const QelThemeData &t)
{
    return Tones::of(t);
}
} // namespace

class TstTones : public QObject {
    Q_OBJECT
private slots:
    void copiesTheTokens_data();
    void copiesTheTokens();
    void seeded_data();
    void seeded();
    void accentPairs();
    void lerp();
    void themeCarriesTokensThenTones();
    void currencyTintAndIcon();
    void qmlThemeShowsFadingTones();
};

void TstTones::copiesTheTokens_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("pureBlack");
    QTest::addColumn<QelTonePair>("pair0");
    QTest::addColumn<QelTonePair>("pair5");
    QTest::newRow("light") << false << false << QelTonePair{0xFFE5E6FF, 0xFF4345B8}
                           << QelTonePair{0xFFFFF1CC, 0xFF8C6000};
    QTest::newRow("dark") << true << false << QelTonePair{0xFF2B2C5E, 0xFFCCCCFF}
                          << QelTonePair{0xFF3E3213, 0xFFFFE28C};
    QTest::newRow("pure black") << true << true << QelTonePair{0xFF2B2C5E, 0xFFCCCCFF}
                                << QelTonePair{0xFF3E3213, 0xFFFFE28C};
}

void TstTones::copiesTheTokens()
{
    QFETCH(bool, dark);
    QFETCH(bool, pureBlack);
    QFETCH(QelTonePair, pair0);
    QFETCH(QelTonePair, pair5);
    QelAppearance a;
    a.pureBlack = pureBlack;
    a.bubble = 0xFFF07C1E;
    const QelTokens t = QelTokens::derive(dark ? QelBrightness::Dark : QelBrightness::Light, a);
    const Tones tones = Tones::fromTokens(t);
    QCOMPARE(tones.background, t.background);
    QCOMPARE(tones.accent, t.accent);
    QCOMPARE(tones.onAccent, t.onAccent);
    QCOMPARE(tones.raised, t.raised);
    QCOMPARE(tones.ink, t.ink);
    QCOMPARE(tones.danger, t.danger);
    QCOMPARE(tones.success, t.success);
    QCOMPARE(tones.warning, t.warning);
    QCOMPARE(tones.inkSecondary, t.inkSecondary);
    QCOMPARE(tones.inkTertiary, t.inkTertiary);
    QCOMPARE(tones.accentSoft, t.accentSoft);
    QCOMPARE(tones.tonePairs, t.tonePairs);
    QCOMPARE(tones.tonePairs[0], pair0);
    QCOMPARE(tones.tonePairs[5], pair5);
    QVERIFY(tones.brandGradient == t.brandGradient());
    QCOMPARE(tones.brandGradient.stops.size(), std::size_t(3));
}

void TstTones::seeded_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<int>("index");
    QTest::newRow("0") << qint64(0) << 0;
    QTest::newRow("7") << qint64(7) << 1;
    QTest::newRow("-7") << qint64(-7) << 1;
    QTest::newRow("6") << qint64(6) << 0;
    QTest::newRow("-11") << qint64(-11) << 5;
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << 2;
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << 1;
}

void TstTones::seeded()
{
    QFETCH(qint64, n);
    QFETCH(int, index);
    for (auto b : {QelBrightness::Light, QelBrightness::Dark}) {
        const Tones t = Tones::fromTokens(QelTokens::derive(b, QelAppearance{}));
        QCOMPARE(t.seeded(n), t.tonePairs[std::size_t(index)]);
    }
}

void TstTones::accentPairs()
{
    const Tones dark = tonesOf(buildQelTheme(QelBrightness::Dark));
    const QelTonePair red = dark.accentPair(BrandAccent::Red);
    QCOMPARE(red.second, dark.danger);
    QCOMPARE(red.first, qelcolor::withOpacity(dark.danger, 0.14));
    QCOMPARE(qelcolor::alpha(red.first), 36); // round(255 × 0.14)
    QCOMPARE(dark.accentPair(BrandAccent::Green), dark.tonePairs[2]);
    QCOMPARE(dark.accentPair(BrandAccent::Teal), dark.tonePairs[2]);
    QCOMPARE(dark.accentPair(BrandAccent::Blue), dark.tonePairs[4]);
    QCOMPARE(dark.accentPair(BrandAccent::Orange), dark.tonePairs[5]);
    QCOMPARE(dark.accentPair(BrandAccent::Purple), dark.tonePairs[0]);
    // The same mapping as the kit's own accent pairs.
    const QelTokens tokens = QelTokens::derive(QelBrightness::Dark, QelAppearance{});
    QCOMPARE(dark.accentPair(BrandAccent::Red), tokens.accentPair(QelAccent::Red));
    QCOMPARE(brandAccentByName(QStringLiteral("teal")), std::optional(BrandAccent::Teal));
    QCOMPARE(brandAccentByName(QStringLiteral("Teal")), std::nullopt);
}

void TstTones::lerp()
{
    const Tones a = tonesOf(buildQelTheme(QelBrightness::Light));
    const Tones b = tonesOf(buildQelTheme(QelBrightness::Dark));
    const Tones half = a.lerp(&b, 0.5);
    QCOMPARE(half.ink, qelcolor::lerp(a.ink, b.ink, 0.5));
    QCOMPARE(half.brandGradient.stops[1].color,
             qelcolor::lerp(a.brandGradient.stops[1].color, b.brandGradient.stops[1].color, 0.5));
    QCOMPARE(half.tonePairs, b.tonePairs);
    QCOMPARE(a.lerp(&b, 0.49).tonePairs, a.tonePairs);
    QCOMPARE(a.lerp(&b, std::nan("")).tonePairs, b.tonePairs);
    QVERIFY(a.lerp(&b, 1.0) == b);
    // Anything but tones leaves this set unchanged.
    const QelTokens tokens = QelTokens::light();
    QVERIFY(a.lerp(&tokens, 0.7) == a);
}

void TstTones::themeCarriesTokensThenTones()
{
    QelAppearance a;
    a.highContrast = true;
    const QelThemeData theme = buildQelTheme(QelBrightness::Dark, a);
    QCOMPARE(theme.extensions.size(), std::size_t(2));
    const auto *tokens = dynamic_cast<const QelTokens *>(theme.extensions[0].get());
    QVERIFY(tokens);
    QVERIFY(*tokens == QelTokens::derive(QelBrightness::Dark, a));
    QVERIFY(dynamic_cast<const Tones *>(theme.extensions[1].get()));
    QVERIFY(Tones::of(theme) == Tones::fromTokens(*tokens));
    // The default appearance when none is given.
    QVERIFY(QelTokens::of(buildQelTheme(QelBrightness::Light)) == QelTokens::light());
    // A theme without tones is a programming error, not a silent default.
    const QelThemeData bare = qelThemeData(a, QelBrightness::Dark, {}, *tokens);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Tones::of(bare));
}

void TstTones::currencyTintAndIcon()
{
    const QelThemeData theme = buildQelTheme(QelBrightness::Light);
    QCOMPARE(currencyTint(theme, QStringLiteral("CNY")), theme.scheme.primary);
    QCOMPARE(currencyTint(theme, QStringLiteral("POINT")), Tones::of(theme).warning);
    QCOMPARE(currencyIcon(QStringLiteral("CNY")), QStringLiteral("currency_yuan"));
    QCOMPARE(currencyIcon(QStringLiteral("POINT")), QStringLiteral("token"));
}

void TstTones::qmlThemeShowsFadingTones()
{
    QelTheme *theme = QelTheme::instance();
    theme->setReduceMotion(true);
    theme->setThemeMode(QelTheme::Light);
    theme->setReduceMotion(false);
    // Installing the tones at start-up shows them at once.
    registerDesignQml();
    QVERIFY(!theme->fading());
    const Tones light = tonesOf(buildQelTheme(QelBrightness::Light));
    const Tones dark = tonesOf(buildQelTheme(QelBrightness::Dark));
    Design *design = Design::instance();
    QCOMPARE(design->tones(), TonesValue::from(light));
    QCOMPARE(design->tones().accent, QColor::fromRgba(light.accent));

    theme->setThemeMode(QelTheme::Dark);
    QAbstractAnimation *fade = theme->fadeAnimation();
    fade->pause();
    fade->setCurrentTime(QelTheme::kFadeMs / 2);
    QCOMPARE(design->tones(), TonesValue::from(light.lerp(&dark, 0.5)));
    fade->setCurrentTime(QelTheme::kFadeMs);
    QCOMPARE(design->tones(), TonesValue::from(dark));
    theme->setReduceMotion(true);
    theme->setThemeMode(QelTheme::Light);
}

QTEST_MAIN(TstTones)
#include "tst_tones.moc"
