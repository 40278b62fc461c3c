/*
 * Compares `allow_qr` with JSON false; when they differ, or with null `settings`, the caption is
 * the scan invitation.
 */
#include "pages/my_card_page/my_card_rules.h"

#include "l10n/localized_pick.h"

namespace velmora::my_card {

QString caption(const Json *settings)
{
    if (settings && jsonField(*settings, "allow_qr") == Json(false))
        return localizedPick("已暂停二维码添加，可在隐私设置中开启", "QR adding is paused in your privacy settings");
    return localizedPick("扫一扫上面的二维码，加我为好友", "Scan this QR code to add me as a friend");
}

} // namespace velmora::my_card
