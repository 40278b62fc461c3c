/*
 * Checks the conversions between amounts as text and whole cents or minor units in qint64, the
 * service fee, the filter for typed amounts and the time label of errands. The readers differ in
 * how they treat bad input: parseCents is lenient and counts it as 0, while topUpCents and
 * minorUnits answer with no value. Tables cover the readers and the filter, and plain comparisons
 * cover the rest.
 */
#include "core/format/money.h"
#include "core/format/time_labels.h"

#include <QDateTime>
#include <QTest>
#include <limits>

using namespace velmora;

// Lets the optional type be used as a column in addColumn and QFETCH. It has to stand outside any
// namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TstMoney : public QObject {
    Q_OBJECT

private slots:
    void cents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("one decimal") << "12.5" << qint64(1250);
        // The fraction is cut after two digits: 12 * 100 + 34 = 1234, where rounding would give
        // 1235.
        QTest::newRow("cut, not rounded") << "12.345" << qint64(1234);
        QTest::newRow("point alone") << "." << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("trailing point") << "12." << qint64(1200);
        QTest::newRow("blanks") << " 0.05 " << qint64(5);
        // The sign applies to the sum: -(300 + 50) = -350, not -300 + 50 = -250.
        QTest::newRow("sign covers the fraction") << "-3.50" << qint64(-350);
        // The whole part is 0 and cannot carry the sign, so it has to be taken from the text.
        QTest::newRow("negative below one") << "-0.5" << qint64(-50);
        // Each side of the point falls back to 0 by itself: "ab" counts 0 and "50" still counts
        // 50.
        QTest::newRow("letters count 0") << "ab.50" << qint64(50);
        QTest::newRow("bad fraction counts 0") << "7.x" << qint64(700);
        QTest::newRow("full-width digits") << "１２" << qint64(0);
        // This is 9223372036854775808 cents, one more than qint64 holds, and gives 0 instead of
        // wrapping. The next row is the largest amount that fits.
        QTest::newRow("beyond 64 bits") << "92233720368547758.08" << qint64(0);
        QTest::newRow("largest whole") << "92233720368547758.07" << std::numeric_limits<qint64>::max();
    }
    void cents()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QCOMPARE(parseCents(text), cents);
    }

    void centsText()
    {
        // -5 / 100 is 0 and loses the sign, so "-0.05" needs it written separately. The smallest
        // qint64 has no positive counterpart, so simply negating it would overflow.
        const std::pair<qint64, const char *> cases[] = {
            {1234, "12.34"}, {5, "0.05"}, {0, "0.00"}, {-5, "-0.05"}, {-1250, "-12.50"},
            {std::numeric_limits<qint64>::min(), "-92233720368547758.08"}};
        for (const auto &[cents, text] : cases)
            QCOMPARE(formatCents(cents), QString::fromLatin1(text));
    }

    void fee()
    {
        // 5 percent of 1001 cents is 50.05, and the fee is rounded up to 51.
        QCOMPARE(serviceFee(QStringLiteral("5"), 1001), std::optional<qint64>(51));
        QCOMPARE(serviceFee(QStringLiteral("2.5"), 10000), std::optional<qint64>(250));
        // "2.555" is 255 hundredths of a percent.
        QCOMPARE(parseCents(QStringLiteral("2.555")), qint64(255));
        // The rate is cut before the fee is taken: 255 * 10000 / 10000 = 255. With the full 2.555
        // percent it would be 255.5, rounded up to 256.
        QCOMPARE(serviceFee(QStringLiteral("2.555"), 10000), std::optional<qint64>(255));
        // A zero, empty or negative rate means a fee of 0, which is not the same as no value.
        QCOMPARE(serviceFee(QStringLiteral("0"), 1001), std::optional<qint64>(0));
        QCOMPARE(serviceFee(QString(), 1001), std::optional<qint64>(0));
        QCOMPARE(serviceFee(QStringLiteral("-5"), 1001), std::optional<qint64>(0));
        // The product needs more than 64 bits; the fee itself still fits.
        const qint64 big = std::numeric_limits<qint64>::max() / 100;
        QCOMPARE(serviceFee(QStringLiteral("100"), big), std::optional<qint64>(big));
        // 10000 percent is a hundred times the amount, so here the fee itself no longer fits and
        // there is no value.
        QCOMPARE(serviceFee(QStringLiteral("10000"), std::numeric_limits<qint64>::max()), std::nullopt);
    }

    // Unlike parseCents, this reader repairs nothing: blanks, a third decimal or a point without
    // digits on both sides are refused.
    void topUp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("cents");
        QTest::newRow("whole") << "12" << std::optional<qint64>(1200);
        QTest::newRow("one decimal") << "1.5" << std::optional<qint64>(150);
        // Seven digits before the point are the most accepted; the next row has one more.
        QTest::newRow("seven digits") << "2000000.01" << std::optional<qint64>(200000001);
        QTest::newRow("eight digits") << "20000000" << std::optional<qint64>();
        QTest::newRow("three decimals") << "1.005" << std::optional<qint64>();
        QTest::newRow("trailing point") << "12." << std::optional<qint64>();
        QTest::newRow("leading point") << ".5" << std::optional<qint64>();
        QTest::newRow("blank") << " 1" << std::optional<qint64>();
        QTest::newRow("full-width") << "１２" << std::optional<qint64>();
        QTest::newRow("empty") << "" << std::optional<qint64>();
    }
    void topUp()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, cents);
        QCOMPARE(topUpCents(text), cents);
    }

    void minor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<std::optional<qint64>>("units");
        // Exact: 0.29 is not 28.999… minor units.
        QTest::newRow("0.29") << "0.29" << 2 << std::optional<qint64>(29);
        QTest::newRow("10.00") << "10.00" << 2 << std::optional<qint64>(1000);
        // Blanks around the text are dropped and missing decimals filled with zeros: "12.5" with 2
        // decimals becomes 1250.
        QTest::newRow("fewer digits") << " 12.5 " << 2 << std::optional<qint64>(1250);
        QTest::newRow("trailing point") << "12." << 2 << std::optional<qint64>(1200);
        QTest::newRow("leading point") << ".5" << 1 << std::optional<qint64>(5);
        // A digit the currency has no place for is refused, not cut off.
        QTest::newRow("more digits than the currency") << "12.5" << 0 << std::optional<qint64>();
        QTest::newRow("three places") << "1.234" << 3 << std::optional<qint64>(1234);
        // Negative decimals count as 0, so 7 stays 7.
        QTest::newRow("negative decimals") << "7" << -1 << std::optional<qint64>(7);
        // Either side of the point may be empty, but not both.
        QTest::newRow("point alone") << "." << 2 << std::optional<qint64>();
        QTest::newRow("empty") << "" << 2 << std::optional<qint64>();
        QTest::newRow("letters") << "1a" << 2 << std::optional<qint64>();
        QTest::newRow("full-width") << "１２" << 2 << std::optional<qint64>();
        QTest::newRow("beyond 64 bits") << "92233720368547758.08" << 2 << std::optional<qint64>();
        // 10^19 is above the largest qint64, so even an amount of 1 cannot be scaled.
        QTest::newRow("scale beyond 64 bits") << "1" << 19 << std::optional<qint64>();
    }
    void minor()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(std::optional<qint64>, units);
        QCOMPARE(minorUnits(text, decimals), units);
    }

    void minorText()
    {
        QCOMPARE(formatMinorUnits(1250, 2), QStringLiteral("12.50"));
        // Zeros are filled in up to the number of decimals, with one more before the point.
        QCOMPARE(formatMinorUnits(5, 3), QStringLiteral("0.005"));
        QCOMPARE(formatMinorUnits(13, 0), QStringLiteral("13"));
        QCOMPARE(formatMinorUnits(-5, 2), QStringLiteral("-0.05"));
    }

    // The filter keeps the start of the text up to the first character that does not fit and drops
    // the rest: "12a3" gives "12", not "123". Unfinished input such as "12." stays, although
    // topUpCents refuses it.
    void input_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("ten digits") << "1234567890" << "123456789";
        QTest::newRow("three decimals") << "12.345" << "12.34";
        QTest::newRow("letter") << "12a3" << "12";
        QTest::newRow("point alone") << "." << ".";
        QTest::newRow("trailing point") << "12." << "12.";
        QTest::newRow("second point") << "1.2.3" << "1.2";
        QTest::newRow("sign") << "-5" << "";
        QTest::newRow("full-width") << "１２" << "";
        QTest::newRow("empty") << "" << "";
    }
    void input()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(amountInput(typed), kept);
    }

    void errandTime()
    {
        // The current time is passed in milliseconds, the errand times in seconds. All are built
        // from local time, so the expected labels do not depend on the machine's time zone.
        const qint64 now = QDateTime(QDate(2026, 6, 1), QTime(9, 0)).toMSecsSinceEpoch();
        const qint64 thisYear = QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toSecsSinceEpoch();
        const qint64 lastYear = QDateTime(QDate(2025, 12, 31), QTime(8, 30)).toSecsSinceEpoch();
        // The year is left out when it is the current one. Days are not padded with zeros, minutes
        // are.
        QCOMPARE(formatErrandTime(QStringLiteral("en"), thisYear, now), QStringLiteral("Mar 5 14:07"));
        QCOMPARE(formatErrandTime(QStringLiteral("zh"), thisYear, now), QStringLiteral("3月5日 14:07"));
        QCOMPARE(formatErrandTime(QStringLiteral("en"), lastYear, now), QStringLiteral("Dec 31, 2025 08:30"));
        QCOMPARE(formatErrandTime(QStringLiteral("zh"), lastYear, now), QStringLiteral("2025年12月31日 08:30"));
        // This many seconds overflow qint64 once turned into milliseconds; the label must then be
        // empty.
        QCOMPARE(formatErrandTime(QStringLiteral("en"), std::numeric_limits<qint64>::max(), now), QString());
    }
};

QTEST_GUILESS_MAIN(TstMoney)
#include "tst_money.moc"
