#pragma once

// What a message bubble says and how big it is: pure functions of an entry, shared by the
// conversation rows, the chat list previews, the composer's quote chip and the favourites.

#include "core/json/json.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

class QImage;

namespace velmora {

class AppLocalizations;
struct Attachment;
struct ChatEntry;
struct Quote;

// The line under a failed own message, from the error the sync engine stored.
QString sendFailureText(const AppLocalizations &texts, const std::optional<QString> &error);
// A quoted message in one line.
QString quotePreviewText(const AppLocalizations &texts, const Quote &quote);
// A failed attachment download (expired, recalled, no network, anything else).
QString attachmentErrorText(const AppLocalizations &texts, const std::exception_ptr &error);
QString attachmentErrorText(const AppLocalizations &texts, const std::exception &error);
// A failed favourite or chat file action: a "CHAT_" service code reads as an attachment
// failure, anything else as the general error text.
QString chatErrorText(const AppLocalizations &texts, const std::exception_ptr &error);

// The widest a bubble may be: the list width (else the window's) times 0.62 in a wide window
// (at least 720) and 0.68 otherwise, held to 160 .. 520.
double bubbleMaxWidth(std::optional<double> listWidth, double windowWidth);
// The own bubble's gradient ends from the kit's accent: lighter at the top left, darker at
// the bottom right (HSL lightness +0.12 up to 0.92, -0.06 down to 0.06).
std::pair<QColor, QColor> ownBubbleGradient(const QColor &accent);

// Picture bubbles: the longer side becomes 200; pictures 80..200 wide and 80..260 high
// (200 x 150 without a size), videos 90..200 each way (120 x 200 without a size).
QSizeF imageBubbleSize(const std::optional<Attachment> &attachment);
QSizeF videoBubbleSize(const std::optional<Attachment> &attachment);
// Whether a "sent" or "read" tick belongs to the entry: only the viewer's own delivered
// message, never a sending or failed one, a recalled one, a call record or a notice line.
bool showsReceipt(const ChatEntry &entry, bool mine);

// A voice message's seconds (1 without a length) and its content width.
std::int64_t voiceSeconds(const ChatEntry &entry);
double voiceContentWidth(std::int64_t seconds);

// The file card's second line: the size, and "Tap to download" for a delivered file that is
// not on this device.
QString fileSizeLine(const AppLocalizations &texts, const ChatEntry &entry, bool localFileExists);
// Files that run code when the desktop opens them (programs, scripts, shortcuts, launchers,
// or anything with an execute bit): no file opener of the app starts one on a tap.
bool isExecutableFile(const QString &path);
// The name alone: its last suffix after trailing dots and spaces, case folded.
bool isProgramName(const QString &name);

// A forwarded chat record read from a card map; none unless every item is well formed.
struct ChatRecordItem {
    QString name;
    QString kind;
    QString text;
    std::int64_t time = 0;
    bool operator==(const ChatRecordItem &) const = default;
};
struct ChatRecord {
    QString title;
    QList<ChatRecordItem> items;
    static std::optional<ChatRecord> tryParse(const std::optional<Json> &card);
    bool operator==(const ChatRecord &) const = default;
};
QString chatRecordItemText(const AppLocalizations &texts, const ChatRecordItem &item);

// A shared contact or web link card as the bubble draws it.
struct SharedCardFace {
    enum class Kind { Contact, Post, Application, Link };
    Kind kind = Kind::Contact;
    QString title;
    QString subtitle;
    QString footer;
    QString url;        // links
    QString icon;       // links: base64 PNG, empty for the type icon
    QString avatar;     // contacts
    std::int64_t peerId = 0;
    bool operator==(const SharedCardFace &) const = default;
};
SharedCardFace sharedCardFace(const AppLocalizations &texts, const std::optional<Json> &card);
// A card icon decoded for a 30-pixel box, or a null image for text that is not a small PNG.
QImage decodeCardIcon(const QString &base64);

// A red packet's id, greeting (else the body without its "[红包]" label) and the status of
// the look the user last saw ("claimed", "finished", "expired"; empty for anything else).
std::int64_t redPacketId(const ChatEntry &entry);
QString redPacketGreeting(const ChatEntry &entry);
QString packetLookText(const AppLocalizations &texts, const QString &look);
QString redPacketFooter(const AppLocalizations &texts, const ChatEntry &entry);

// Runs of a message text: plain text and the phone numbers in it (the run without spaces
// and hyphens).
struct PhoneSegment {
    QString text;
    std::optional<QString> number;
    bool operator==(const PhoneSegment &) const = default;
};
QList<PhoneSegment> phoneSegments(const QString &text);

} // namespace velmora
