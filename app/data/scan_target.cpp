/*
 * Sorts a scanned text into the flow that should open and the payload that flow needs.
 * firstScannedText picks one text from the raw values, and scanTargetOf passes it through the
 * strict code readers first and the general link readers after them. scanKindOf looks only at the
 * form of the text and is asked when no link reader has claimed it. The first match in the fixed
 * order wins, and a text that nothing claims still yields a Result.
 */
#include "data/scan_target.h"

#include "core/format/share_links.h"
#include "data/owner_transfer_code.h"
#include "data/qr_login.h"
#include "data/service_shop_repository.h"

#include <QRegularExpression>
#include <array>

namespace velmora {

ScanKind scanKindOf(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return ScanKind::Text;
    }
    // The first character must be a letter, so "12:30" is Text, while "note:hello" goes on to the
    // URL check and ends as App.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    if (!scheme.match(text).hasMatch())
        return ScanKind::Text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return ScanKind::Text;
    const QString name = url.scheme().toLower();
    if (name == QLatin1StringView("https") || name == QLatin1StringView("http")) {
        // A web scheme without a host names no page to open.
        if (url.host().isEmpty())
            return ScanKind::Text;
        return name == QLatin1StringView("https") ? ScanKind::Web : ScanKind::InsecureWeb;
    }
    static const std::array<QLatin1StringView, 10> plain{
        QLatin1StringView("file"),  QLatin1StringView("content"), QLatin1StringView("javascript"),
        QLatin1StringView("data"),  QLatin1StringView("about"),   QLatin1StringView("blob"),
        QLatin1StringView("wifi"),  QLatin1StringView("mecard"),  QLatin1StringView("matmsg"),
        QLatin1StringView("bizcard")};
    for (const QLatin1StringView refused : plain) {
        if (name == refused)
            return ScanKind::Text;
    }
    return ScanKind::App;
}

std::optional<QString> firstScannedText(const QStringList &values)
{
    for (const QString &value : values) {
        // The trimmed form is returned, so the values "  " and " a " give "a".
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

ScanTarget scanTargetOf(const QString &text, const QUrl &serviceUrl)
{
    if (OwnerTransferCode::parseScan(text, serviceUrl))
        return {ScanTargetKind::OwnerTransfer, text};
    // This payload is the bare code; the two readers around it pass on the whole scanned text.
    if (const std::optional<ShopRedeemCode> redeem = ShopRedeemCode::parseScan(text, serviceUrl))
        return {ScanTargetKind::ShopRedeem, redeem->code};
    if (QrLoginCode::parseScan(text, serviceUrl))
        return {ScanTargetKind::QrLogin, text};
    // Every link reader runs before any of their steps is decided.
    const std::optional<qint64> post = postIdFromLink(text);
    const std::optional<QString> application = applicationIdFromLink(text);
    const std::optional<QString> card = cardLinkToken(text);
    const std::optional<QString> group = groupLinkToken(text);
    if (post)
        return {ScanTargetKind::Post, QString::number(*post)};
    // An http page does not qualify: its kind is InsecureWeb, so it falls through to Result.
    if (!application && !card && !group && scanKindOf(text) == ScanKind::Web)
        return {ScanTargetKind::Web, text};
    if (application)
        return {ScanTargetKind::Application, *application};
    if (card)
        return {ScanTargetKind::Card, *card};
    if (group)
        return {ScanTargetKind::Group, *group};
    return {ScanTargetKind::Result, text};
}

} // namespace velmora
