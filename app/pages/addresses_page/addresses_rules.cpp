/*
 * Stateless functions that shape and check addresses for the list and the editor. The editor
 * passes its trimmed fields to refusal() and calls addressFrom() only when nothing was refused,
 * since that function needs a chosen region.
 */
#include "pages/addresses_page/addresses_rules.h"

#include "l10n/localized_pick.h"

#include <QRegularExpression>

namespace velmora::addresses {

bool phoneMatches(const QString &phone)
{
    // Static, so the pattern is built once. The part after the plus sign has 6 to 20 characters:
    // "12345" fails and "123456" matches.
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9][0-9 -]{4,18}[0-9]$"));
    return pattern.match(phone).hasMatch();
}

QString addressLine(const Address &address)
{
    QStringList parts;
    // A city titled like its province, as with Beijing, becomes an empty part and is skipped, so
    // the name shows once. Other empty parts are skipped too and leave no double blanks.
    for (const QString &part : {address.province, address.city == address.province ? QString() : address.city,
                                address.district, address.address})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QLatin1Char(' '));
}

QStringList labelPills(const QString &tag)
{
    QStringList pills{QStringLiteral("家"), QStringLiteral("公司"), QStringLiteral("学校")};
    // A label that equals a fixed pill is not added, or it would appear twice.
    if (!tag.isEmpty() && !pills.contains(tag))
        pills << tag;
    return pills;
}

QString toggledTag(const QString &tag, const QString &pill)
{
    return pill == tag ? QString() : pill;
}

QString regionLine(const std::optional<RegionSelection> &selection, const Address *editing)
{
    if (selection)
        return selection->label();
    // An address without a resolved selection still shows its stored city and district, so the
    // user knows what to choose again.
    if (editing)
        return localizedPick("原地址：", "Previous region: ") + editing->city + QLatin1Char(' ') + editing->district +
               localizedPick("，请选择关联地区", ". Select a region to link this address.");
    return localizedPick("请选择省市区", "Select province, city and district");
}

std::optional<QString> refusal(const QString &name, const QString &phone, const QString &street,
                               const std::optional<RegionSelection> &region)
{
    // Missing fields are reported before a malformed phone number, so an empty phone gets this
    // text and not the format one.
    if (name.isEmpty() || phone.isEmpty() || street.isEmpty() || !region)
        return localizedPick("请填写联系人、手机号、城市和详细地址", "Fill in the contact, phone, city and address");
    if (!phoneMatches(phone))
        return localizedPick("手机号格式不正确", "The phone number is not valid");
    return std::nullopt;
}

Address addressFrom(std::int64_t id, const QString &name, const QString &phone, const QString &street,
                    const QString &tag, bool isDefault, const RegionSelection &region)
{
    Address a;
    a.id = id;
    a.name = name;
    a.phone = phone;
    a.provinceCode = region.provinceCode();
    a.province = jsonText(jsonField(region.province, "title"));
    a.cityCode = region.cityCode();
    a.city = jsonText(jsonField(region.city, "title"));
    // A region may have no district; its code and title are then both empty.
    a.districtCode = region.district ? region.districtCode() : QString();
    a.district = region.district ? jsonText(jsonField(*region.district, "title")) : QString();
    a.address = street;
    a.tag = tag;
    a.isDefault = isDefault;
    return a;
}

} // namespace velmora::addresses
