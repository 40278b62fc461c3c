/*
 * Converts between decimal money texts and 64-bit counts of cents or minor units, using integers
 * throughout. The readers split a text at the decimal point and build the value from digitsValue
 * and the checked helpers, so overflow becomes "none" inside them. They differ in strictness:
 * parseCents is lenient and falls back to 0, while topUpCents and minorUnits refuse what they
 * cannot read exactly. The formatters take the magnitude as unsigned and add the sign separately.
 */
#include "core/format/money.h"

#include <limits>

namespace velmora {

namespace money_impl {

using Int = std::int64_t;
constexpr Int kMax = std::numeric_limits<Int>::max();

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A non-negative decimal of ASCII digits only, none when empty, foreign or beyond 64 bits.
std::optional<Int> digitsValue(QStringView digits)
{
    // Empty is none rather than 0, so each caller decides what a missing part means.
    if (digits.isEmpty())
        return std::nullopt;
    Int value = 0;
    for (QChar c : digits) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        const int d = c.unicode() - u'0';
        // Tests before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits and gives the maximum, while 8 is refused.
        if (value > (kMax - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

std::optional<Int> checkedMul(Int a, Int b)
{
    Int out = 0;
    // The builtin returns true on overflow, so `out` is used only when the product is exact.
    if (__builtin_mul_overflow(a, b, &out))
        return std::nullopt;
    return out;
}

std::optional<Int> checkedAdd(Int a, Int b)
{
    Int out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return std::nullopt;
    return out;
}

// 10 to the power of n; 18 is the largest n that fits in 64 bits, and 0 gives 1.
std::optional<Int> pow10(int n)
{
    Int p = 1;
    for (int i = 0; i < n; ++i) {
        const auto next = checkedMul(p, 10);
        if (!next)
            return std::nullopt;
        p = *next;
    }
    return p;
}

// INT64_MIN has no positive twin, so magnitudes are unsigned.
std::uint64_t magnitudeOf(Int value)
{
    // Unsigned subtraction wraps by definition, so INT64_MIN gives 9223372036854775808 where a
    // signed negation would overflow.
    return value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
}

} // namespace money_impl


std::int64_t parseCents(const QString &text)
{
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1);
    }
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QStringView wholeText = dot < 0 ? t : t.left(dot);
    std::optional<std::int64_t> cents = money_impl::checkedMul(money_impl::digitsValue(wholeText).value_or(0), 100);
    if (!cents)
        return 0; // a whole part beyond 64 bits is no amount at all
    if (dot >= 0) {
        QStringView rest = t.mid(dot + 1);
        // Text from a second point on is ignored: "1.5.9" reads as "1.5", which is 150.
        const qsizetype nextDot = rest.indexOf(QLatin1Char('.'));
        if (nextDot >= 0)
            rest = rest.left(nextDot);
        QString fraction = rest.left(2).toString();
        while (fraction.size() < 2)
            fraction += QLatin1Char('0');
        cents = money_impl::checkedAdd(*cents, money_impl::digitsValue(fraction).value_or(0));
        if (!cents)
            return 0;
    }
    // The sign is applied last, to a value from 0 to the 64-bit maximum, so negating it cannot
    // overflow.
    return negative ? -*cents : *cents;
}

QString formatCents(std::int64_t cents)
{
    const std::uint64_t m = money_impl::magnitudeOf(cents);
    const std::uint64_t rest = m % 100;
    // The sign comes from `cents`, because the whole part of an amount such as -5 is 0 and would
    // lose it.
    QString out = cents < 0 ? QStringLiteral("-") : QString();
    out += QString::number(m / 100) + QLatin1Char('.');
    if (rest < 10)
        out += QLatin1Char('0');
    return out + QString::number(rest);
}

std::optional<std::int64_t> serviceFee(const QString &feePercent, std::int64_t rewardCents)
{
    const std::int64_t rate = parseCents(feePercent);
    if (rate <= 0)
        return std::int64_t(0);
    // The rate is in hundredths of a percent, hence 10000, and adding 9999 rounds a positive fee
    // up: rate 500 on 1234 cents is 61.7, charged as 62. The product of two 64-bit values needs
    // the 128-bit type.
    const __int128 fee = (__int128(rate) * rewardCents + 9999) / 10000;
    if (fee > money_impl::kMax || fee < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return std::int64_t(fee);
}

std::optional<std::int64_t> topUpCents(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? QStringView(text) : QStringView(text).left(dot);
    // Seven digits at most keep the result at or below 999999999 cents, so the final sum needs no
    // overflow check. The text is not trimmed, so a space is refused as a non-digit.
    if (whole.size() < 1 || whole.size() > 7)
        return std::nullopt;
    const auto units = money_impl::digitsValue(whole);
    if (!units)
        return std::nullopt;
    std::int64_t fraction = 0;
    if (dot >= 0) {
        const QStringView digits = QStringView(text).mid(dot + 1);
        if (digits.size() < 1 || digits.size() > 2)
            return std::nullopt;
        const auto value = money_impl::digitsValue(digits);
        if (!value)
            return std::nullopt;
        // A single fraction digit means tenths: "1.5" has 5, which becomes 50 cents.
        fraction = digits.size() == 1 ? *value * 10 : *value;
    }
    return *units * 100 + fraction;
}

std::optional<std::int64_t> minorUnits(const QString &text, int decimals)
{
    decimals = qMax(decimals, 0);
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1);
    }
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? t : t.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : t.mid(dot + 1);
    // One side of the point may be missing, but not both, so "", "-" and "." are refused.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    if (fraction.size() > decimals)
        return std::nullopt;
    const std::optional<std::int64_t> w = whole.isEmpty() ? std::int64_t(0) : money_impl::digitsValue(whole);
    const std::optional<std::int64_t> f = fraction.isEmpty() ? std::int64_t(0) : money_impl::digitsValue(fraction);
    const std::optional<std::int64_t> scale = money_impl::pow10(decimals);
    // The exponent cannot be negative, as longer fractions were refused above. With 3 decimals,
    // "1.25" gives 1 * 1000 + 25 * 10 = 1250.
    const std::optional<std::int64_t> fscale = money_impl::pow10(decimals - int(fraction.size()));
    if (!w || !f || !scale || !fscale)
        return std::nullopt;
    const auto wholeUnits = money_impl::checkedMul(*w, *scale);
    const auto fractionUnits = money_impl::checkedMul(*f, *fscale);
    if (!wholeUnits || !fractionUnits)
        return std::nullopt;
    const auto units = money_impl::checkedAdd(*wholeUnits, *fractionUnits);
    if (!units)
        return std::nullopt;
    return negative ? -*units : *units;
}

QString formatMinorUnits(std::int64_t units, int decimals)
{
    if (decimals <= 0)
        return QString::number(units);
    const std::uint64_t m = money_impl::magnitudeOf(units);
    const std::optional<std::int64_t> scale = money_impl::pow10(decimals);
    QString whole;
    QString rest;
    if (scale) {
        whole = QString::number(m / std::uint64_t(*scale));
        rest = QString::number(m % std::uint64_t(*scale));
    } else {
        // More places than 64 bits hold: every digit is a fraction digit.
        whole = QStringLiteral("0");
        rest = QString::number(m);
    }
    // Padding restores the zeros that number() drops: 1005 with 3 decimals splits into 1 and 5 and
    // prints "1.005".
    return (units < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           rest.rightJustified(decimals, QLatin1Char('0'));
}

QString amountInput(const QString &text)
{
    qsizetype i = 0;
    // Stops at the first non-digit or after nine digits; a tenth digit also ends the result, since
    // no point follows directly.
    while (i < text.size() && i < 9 && money_impl::isAsciiDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        // The point is kept even with no digit after it, so "12." survives while the user is still
        // typing.
        qsizetype j = i + 1;
        while (j < text.size() && j - i - 1 < 2 && money_impl::isAsciiDigit(text[j]))
            ++j;
        return text.left(j);
    }
    return text.left(i);
}

} // namespace velmora
