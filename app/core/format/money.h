#pragma once

// Money arithmetic of the errand, wallet and red packet screens. Amounts travel as the
// decimal texts the service or the user wrote; where a screen must compute, it counts whole
// cents (or minor units) in 64-bit integers, never in floating point.

#include <QString>
#include <cstdint>
#include <optional>

namespace velmora {

// Cents of a decimal text: trimmed, split at "."; the whole part times 100 plus the first
// two fraction digits (padded with "0"). A part that is not ASCII digits counts as 0, a
// leading "-" negates the whole value, and a value beyond 64 bits gives 0.
// "12.5" -> 1250, "12.345" -> 1234, "." -> 0, "-3.50" -> -350.
std::int64_t parseCents(const QString &text);
// Two decimals, sign kept: 1234 -> "12.34", -5 -> "-0.05", 0 -> "0.00".
QString formatCents(std::int64_t cents);
// The publishing fee: the reward times the rate (a percentage text read as hundredths of a
// percent with parseCents, "5" -> 500, "2.555" -> 255), raised to the next whole cent; 0 for
// a rate of 0 or less; none when the fee does not fit in 64 bits.
std::optional<std::int64_t> serviceFee(const QString &feePercent, std::int64_t rewardCents);
// Cents of a top-up quantity: exactly 1 to 7 digits, optionally "." and 1 or 2 digits; else none.
std::optional<std::int64_t> topUpCents(const QString &text);
// Minor units of a currency with `decimals` places (0 or less: whole units): the trimmed
// text as an exact decimal ("12", "12.", ".5", "0.29"); none when it is not one, carries
// more fraction digits than the currency has, or does not fit in 64 bits.
std::optional<std::int64_t> minorUnits(const QString &text, int decimals);
// The integer part, ".", the remainder padded to `decimals` digits; the plain integer for 0
// decimals or fewer. 1250 with 2 -> "12.50".
QString formatMinorUnits(std::int64_t units, int decimals);
// The input filter of every money field: the leading part of the text that is up to nine
// ASCII digits, then optionally "." and up to two digits. "12.345" -> "12.34", "12a3" -> "12".
QString amountInput(const QString &text);

} // namespace velmora
