#pragma once

// The address book's decisions: the phone pattern, a row's address line, the label pills,
// the editor's region line and what a save sends.

#include "data/address.h"
#include "data/regions.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora::addresses {

inline constexpr int kMaxAddresses = 20;

// An optional "+", a digit, 4 to 18 digits, blanks or hyphens, and a final digit.
bool phoneMatches(const QString &phone);
// The province, the city when titled apart, the district and the street, blanks between.
QString addressLine(const Address &address);
// "家", "公司", "学校", then the current label when it is another text.
QStringList labelPills(const QString &tag);
// A tap on a pill: the pill's text, or no label when it is the label already.
QString toggledTag(const QString &tag, const QString &pill);
// The region row's second line: the selection's label; without one, the stored region of
// the edited address, or the prompt to choose one.
QString regionLine(const std::optional<RegionSelection> &selection, const Address *editing);
// The toast that refuses a save, or none when the fields may be sent.
std::optional<QString> refusal(const QString &name, const QString &phone, const QString &street,
                               const std::optional<RegionSelection> &region);
// The address a save sends: the edited id (0 for a new one) and the region's codes and titles.
Address addressFrom(std::int64_t id, const QString &name, const QString &phone, const QString &street,
                    const QString &tag, bool isDefault, const RegionSelection &region);

} // namespace velmora::addresses
