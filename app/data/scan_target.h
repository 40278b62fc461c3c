#pragma once

// What a scanned QR text is for: one of the app's own codes and links, an outside web page,
// or plain text. Pure, so every reader runs in tests and under the fuzzer.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace velmora {

enum class ScanKind { Text, App, Web, InsecureWeb };

// Whitespace, no scheme or no valid URI → Text; https/http with a host → Web/InsecureWeb;
// local, script and contact-card schemes → Text; any other scheme → App.
ScanKind scanKindOf(const QString &text);

// The first of the raw values, trimmed, that is not empty; none when all are.
std::optional<QString> firstScannedText(const QStringList &values);

enum class ScanTargetKind {
    OwnerTransfer, // payload: the scanned text (the page parses it again)
    ShopRedeem,    // payload: the redeem code's text
    QrLogin,       // payload: the scanned text
    Post,          // payload: the post id in decimal
    Web,           // payload: the link, opened outside the app
    Application,   // payload: the public id
    Card,          // payload: the card token
    Group,         // payload: the group token
    Result,        // payload: the text, shown on the result page
};

struct ScanTarget {
    ScanTargetKind kind = ScanTargetKind::Result;
    QString payload;
    friend bool operator==(const ScanTarget &, const ScanTarget &) = default;
};

// The flow a scanned text opens, tried in a fixed order: owner transfer, shop redemption,
// sign-in, community post, an outside https page (only when none of the app's own links
// reads it), application, card, group, else the result page.
ScanTarget scanTargetOf(const QString &text, const QUrl &serviceUrl);

} // namespace velmora
