/*
 * Derives what a bubble shows from entries, attachments, errors and card JSON: localized lines,
 * sizes, colours, parsed cards and phone number runs. The only lasting state is constant tables
 * and patterns built on first use, and only isExecutableFile looks at the disk. Card fields are
 * read by type, so a value of the wrong type becomes empty, zero or a refusal instead of an
 * exception. Errors pass from chatErrorText to attachmentErrorText when their code starts with
 * "CHAT_", and otherwise to apiErrorText.
 */
#include "data/bubble_texts.h"

#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "core/format/share_links.h"
#include "data/chat_models.h"
#include "data/link_card.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>

namespace velmora {

namespace {

// Tells an empty string from a value that is no string at all, which textOf cannot: it returns an
// empty QString for both.
bool isString(const Json &map, const char *key)
{
    return jsonField(map, key).is_string();
}

QString textOf(const Json &map, const char *key)
{
    const Json &value = jsonField(map, key);
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

} // namespace

// Known codes are matched first, and any other non-empty text except "GENERIC" is shown exactly as
// stored. No error, an empty one and "GENERIC" all end as the plain "Not sent" line.
QString sendFailureText(const AppLocalizations &texts, const std::optional<QString> &error)
{
    // The stored error may be a code or a complete sentence, so both forms are listed. The match
    // is on the whole string: altering one character of a sentence here lets an error stored with
    // it fall through and be shown verbatim.
    static const QStringList encryptionStoppedCodes = {
        QStringLiteral("E2EE_WITHDRAWN"),
        QStringLiteral("CHAT_KEYS_CHANGED"),
        QStringLiteral("CHAT_DIRECTORY_CHANGED"),
        QStringLiteral("CHAT_ENCRYPTION_VIP_REQUIRED"),
        QStringLiteral("设备密钥发生变化，请在聊天加密与验证中核对并确认"),
        QStringLiteral("成员或设备密钥已变化，请检查会话安全后重新发送"),
        QStringLiteral("端到端加密需要有效 VIP，当前已停用；待发送的加密消息不会转为普通消息"),
        QStringLiteral("端到端加密已停止提供，待发送的加密消息不会转为普通消息"),
    };
    const QString value = error.value_or(QString());
    if (encryptionStoppedCodes.contains(value))
        return localizedPick(texts, "端到端加密已停止提供，这条消息未发出，请删除后重新发送",
                             "End-to-end encryption is no longer available. This message was not sent; "
                             "delete it and send again.");
    if (value == QLatin1String("OFFLINE"))
        return localizedPick(texts, "网络未连接，连接后点按重新发送",
                             "Not connected. Tap to resend once you're online.");
    if (value == QLatin1String("UPLOAD_INTERRUPTED"))
        return localizedPick(texts, "附件上传超时或中断，点按继续上传",
                             "Attachment upload timed out or was interrupted. Tap to resume.");
    if (value == QLatin1String("CONFIRMATION_TIMEOUT"))
        return localizedPick(texts, "暂未收到发送确认，点按重试，不会重复发送",
                             "Sending has not been confirmed yet. Tap to retry without sending a duplicate.");
    if (value == QLatin1String("ROOM_GONE"))
        return localizedPick(texts, "此会话已不可用", "This chat is no longer available");
    if (!value.isEmpty() && value != QLatin1String("GENERIC"))
        return value;
    return localizedPick(texts, "发送失败", "Not sent");
}

QString quotePreviewText(const AppLocalizations &texts, const Quote &quote)
{
    const QString &kind = quote.messageKind;
    // Tested before the kind, so a recalled picture reads as recalled and not as "[Photo]".
    if (quote.recalled)
        return localizedPick(texts, "引用的内容已撤回", "The quoted message was recalled");
    if (kind == QLatin1String("image"))
        return localizedPick(texts, "[图片]", "[Photo]");
    if (kind == QLatin1String("file"))
        return localizedPick(texts, "[文件]", "[File]");
    // A missing length counts as one second, as in voiceSeconds; 12 seconds reads "[Voice] 12″".
    if (kind == QLatin1String("voice"))
        return localizedPick(texts, "[语音] ", "[Voice] ") + QString::number(quote.duration.value_or(1)) +
               QStringLiteral("″");
    if (kind == QLatin1String("video"))
        return localizedPick(texts, "[视频]", "[Video]");
    if (kind == QLatin1String("card"))
        return localizedPick(texts, "[红包]", "[Red packet]");
    // Every kind without a label above ends here, including ones this function does not know.
    return collapseWhitespace(quote.text);
}

// The cast sees the real exception type because the error arrives by reference. Exceptions other
// than ApiException, and codes not listed, share the general download line.
QString attachmentErrorText(const AppLocalizations &texts, const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        if (api->code() == QLatin1String("CHAT_ATTACHMENT_EXPIRED"))
            return localizedPick(texts, "文件已过期", "This file has expired");
        if (api->code() == QLatin1String("CHAT_RECALLED"))
            return localizedPick(texts, "消息已撤回", "This message was recalled");
        if (api->code() == QLatin1String("API_NETWORK_FAILED"))
            return localizedPick(texts, "网络连接失败，请检查网络后重试",
                                 "Can't reach the server. Check your connection and try again.");
    }
    return localizedPick(texts, "下载失败，请重试", "Download failed. Try again.");
}

// An exception_ptr can only be inspected by rethrowing it. A null pointer, or something thrown
// that is not a std::exception, skips the typed handler and gets the general download line.
QString attachmentErrorText(const AppLocalizations &texts, const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return attachmentErrorText(texts, e);
    } catch (...) {
    }
    return localizedPick(texts, "下载失败，请重试", "Download failed. Try again.");
}

// Codes outside the "CHAT_" group, such as "API_NETWORK_FAILED", keep the wording of apiErrorText
// even though attachmentErrorText has a line for that one. The second handler swallows other
// exceptions only so that the original pointer can be passed on below.
QString chatErrorText(const AppLocalizations &texts, const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.code().startsWith(QLatin1String("CHAT_")))
            return attachmentErrorText(texts, e);
    } catch (...) {
    }
    return apiErrorText(texts, error);
}

// The window chooses the factor while the list supplies the width. A 500 list in a 1000 window
// gives 310; a 1000 list would give 620 and is held to 520.
double bubbleMaxWidth(std::optional<double> listWidth, double windowWidth)
{
    const double base = listWidth.value_or(windowWidth);
    const double factor = windowWidth >= 720 ? 0.62 : 0.68;
    return std::clamp(base * factor, 160.0, 520.0);
}

std::pair<QColor, QColor> ownBubbleGradient(const QColor &accent)
{
    const QColor hsl = accent.toHsl();
    const auto withLightness = [&](double l) {
        return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(l), hsl.alphaF());
    };
    const double l = hsl.lightnessF();
    return {withLightness(std::clamp(l + 0.12, 0.0, 0.92)), withLightness(std::clamp(l - 0.06, 0.06, 1.0))};
}

namespace {

// Scales the longer side to 200, enlarging small pictures too, and then clamps each side on its
// own. With the picture limits 400x1000 becomes 80x200, but 1000x100 becomes 200x20 and is raised
// to 200x80, so extreme shapes lose their proportions and the drawing code must allow for that. If
// either side is missing or not positive, the fallback is used whole.
QSizeF scaledSize(const std::optional<Attachment> &attachment, double minW, double maxW, double minH,
                  double maxH, QSizeF fallback)
{
    const double w = attachment ? double(attachment->width.value_or(0)) : 0;
    const double h = attachment ? double(attachment->height.value_or(0)) : 0;
    if (w <= 0 || h <= 0)
        return fallback;
    const double factor = 200.0 / std::max(w, h);
    return {std::clamp(w * factor, minW, maxW), std::clamp(h * factor, minH, maxH)};
}

} // namespace

QSizeF imageBubbleSize(const std::optional<Attachment> &attachment)
{
    return scaledSize(attachment, 80, 200, 80, 260, {200, 150});
}

QSizeF videoBubbleSize(const std::optional<Attachment> &attachment)
{
    return scaledSize(attachment, 90, 200, 90, 200, {120, 200});
}

// An entry without an attachment or a length counts as one second, so callers need no empty case.
std::int64_t voiceSeconds(const ChatEntry &entry)
{
    return entry.attachment && entry.attachment->duration ? *entry.attachment->duration : 1;
}

bool showsReceipt(const ChatEntry &entry, bool mine)
{
    return mine && entry.isMessage() && !entry.recalledAt && entry.delivery == Delivery::delivered;
}

// Grows by 2.6 a second, from 46.6 at one second to 200 at sixty; longer messages stay at 200, and
// zero or negative lengths count as one second.
double voiceContentWidth(std::int64_t seconds)
{
    return 2.6 * double(std::clamp<std::int64_t>(seconds, 1, 60)) + 44;
}

// The download hint depends on delivery as well as on the local file, so a sending or failed entry
// shows its size alone. Without an attachment the size part is empty.
QString fileSizeLine(const AppLocalizations &texts, const ChatEntry &entry, bool localFileExists)
{
    QString line = entry.attachment ? formatByteSize(entry.attachment->size) : QString();
    if (entry.delivery == Delivery::delivered && !localFileExists)
        line += QStringLiteral(" · ") + localizedPick(texts, "点按下载", "Tap to download");
    return line;
}

bool isProgramName(const QString &name)
{
    // Entries must be lower case and without the dot, because they are compared with the
    // case-folded text after the last dot.
    static const QStringList suffixes = {
        QStringLiteral("exe"), QStringLiteral("bat"),  QStringLiteral("cmd"),     QStringLiteral("com"),
        QStringLiteral("scr"), QStringLiteral("msi"),  QStringLiteral("msp"),     QStringLiteral("lnk"),
        QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("vbs"),     QStringLiteral("vbe"),
        QStringLiteral("js"),  QStringLiteral("jse"),  QStringLiteral("wsf"),     QStringLiteral("wsh"),
        QStringLiteral("hta"), QStringLiteral("jar"),  QStringLiteral("cpl"),     QStringLiteral("pif"),
        QStringLiteral("reg"), QStringLiteral("url"),  QStringLiteral("desktop"), QStringLiteral("sh"),
        QStringLiteral("run"), QStringLiteral("appimage"), QStringLiteral("chm"), QStringLiteral("msc"),
        QStringLiteral("appref-ms"),
    };
    // Windows drops trailing dots and spaces from a name and ignores case, so
    // "invoice.pdf.EXE. " runs like "invoice.pdf.exe".
    qsizetype end = name.size();
    // Dots and spaces are stripped in any mixture, so "a.exe . ." is cut back to "a.exe". A name
    // made only of them ends empty and has no suffix.
    while (end > 0 && (name[end - 1] == QLatin1Char('.') || name[end - 1].isSpace()))
        --end;
    const QString trimmed = name.left(end);
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // The last suffix decides what the shell does with it ("report.pdf.exe" runs).
    return suffixes.contains(trimmed.mid(dot + 1).toCaseFolded());
}

// The name is judged first, so a program suffix counts even when the file does not exist or has no
// execute bit. The isFile test keeps directories out, whose execute bit only means they may be
// entered.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    if (isProgramName(info.fileName()))
        return true;
    return info.isFile() && info.isExecutable();
}

// One malformed item discards the whole record, so a caller never shows a forwarded chat with
// lines silently missing. The title may be empty but must be a string, and an empty item list is
// refused.
std::optional<ChatRecord> ChatRecord::tryParse(const std::optional<Json> &card)
{
    if (!card || !card->is_object())
        return std::nullopt;
    if (textOf(*card, "type") != QLatin1String("record") || !isString(*card, "title"))
        return std::nullopt;
    const Json &items = jsonField(*card, "items");
    if (!items.is_array() || items.empty())
        return std::nullopt;
    ChatRecord record;
    record.title = textOf(*card, "title");
    for (const Json &item : items) {
        if (!item.is_object() || !isString(item, "name") || !isString(item, "kind") || !isString(item, "text"))
            return std::nullopt;
        const Json &time = jsonField(item, "time");
        // A time written with a fraction, even 12.0, is not an integer in JSON terms and refuses
        // the record.
        if (!time.is_number_integer())
            return std::nullopt;
        // The JSON library stores non-negative parsed integers as unsigned and negative ones as
        // signed, so each is read through its own type.
        record.items.append({textOf(item, "name"), textOf(item, "kind"), textOf(item, "text"),
                             time.is_number_unsigned() ? std::int64_t(time.get<std::uint64_t>()) : time.get<std::int64_t>()});
    }
    return record;
}

QString chatRecordItemText(const AppLocalizations &texts, const ChatRecordItem &item)
{
    const QString &kind = item.kind;
    if (kind == QLatin1String("image"))
        return localizedPick(texts, "[图片]", "[Photo]");
    if (kind == QLatin1String("voice"))
        return localizedPick(texts, "[语音]", "[Voice]");
    if (kind == QLatin1String("video"))
        return localizedPick(texts, "[视频]", "[Video]");
    // A file item's text takes the place of the label; the label stands in only when the text is
    // empty.
    if (kind == QLatin1String("file"))
        return item.text.isEmpty() ? localizedPick(texts, "[文件]", "[File]") : item.text;
    if (kind == QLatin1String("record"))
        return localizedPick(texts, "[聊天记录] ", "[Chat history] ") + item.text;
    return item.text;
}

// A card that parses as a link card becomes a Post, Application or Link face, and everything else
// becomes a Contact. Fields that do not belong to the chosen kind keep their defaults.
SharedCardFace sharedCardFace(const AppLocalizations &texts, const std::optional<Json> &card)
{
    // A missing card, or one that is not an object, becomes an empty object, so the field reads
    // below need no separate check.
    const Json map = card && card->is_object() ? *card : Json::object();
    SharedCardFace face;
    if (const std::optional<LinkCard> link = LinkCard::fromJson(map)) {
        face.url = link->url().toString();
        face.title = link->title();
        face.subtitle = link->description();
        face.icon = link->icon();
        // The address alone decides the kind, and the post test comes first. Only a plain link
        // shows its address in the footer.
        if (postIdFromLink(face.url)) {
            face.kind = SharedCardFace::Kind::Post;
            face.footer = localizedPick(texts, "同城信息 · 点击查看", "Local post · Open");
        } else if (applicationIdFromLink(face.url)) {
            face.kind = SharedCardFace::Kind::Application;
            face.footer = localizedPick(texts, "应用号 · 点击进入主页", "Application · Open profile");
        } else {
            face.kind = SharedCardFace::Kind::Link;
            face.footer = face.url;
        }
        return face;
    }
    face.kind = SharedCardFace::Kind::Contact;
    face.title = textOf(map, "name");
    const QString nickname = textOf(map, "nickname");
    const QString account = textOf(map, "account");
    QStringList lines;
    // A nickname equal to the title would repeat it: name "Ann", nickname "Ann" and account "ann1"
    // give the subtitle "ann1".
    if (!nickname.isEmpty() && nickname != face.title)
        lines << nickname;
    if (!account.isEmpty())
        lines << account;
    face.subtitle = lines.join(QLatin1Char('\n'));
    face.footer = localizedPick(texts, "个人名片", "Contact card");
    face.avatar = textOf(map, "avatar");
    const Json &peer = jsonField(map, "peer_id");
    // 0 stands for a card without a usable peer id, so callers must not treat it as a real one.
    face.peerId = peer.is_number_integer() ? jsonInt(peer) : 0;
    return face;
}

QImage decodeCardIcon(const QString &base64)
{
    // A card icon is a few hundred bytes; anything longer or wider is not drawn.
    constexpr qsizetype kTextLimit = 64 * 1024;
    constexpr int kSideLimit = 256;
    // The text limit is checked before decoding; 65536 base64 characters make at most 49152 bytes.
    if (base64.isEmpty() || base64.size() > kTextLimit)
        return {};
    // Strict decoding refuses text with a stray character, where the default mode would skip it
    // and return altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QBuffer device;
    device.setData(decoded.decoded);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "png");
    // The size comes from the image header, so an oversized icon is refused before its pixels are
    // decoded. A null image also results when read() itself fails.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > kSideLimit ||
        size.height() > kSideLimit)
        return {};
    return reader.read();
}

// Returns 0 when there is no card or its id is not an integer, so 0 has to be read as "no packet".
std::int64_t redPacketId(const ChatEntry &entry)
{
    if (!entry.card)
        return 0;
    const Json &id = jsonField(*entry.card, "id");
    return id.is_number_integer() ? jsonInt(id) : 0;
}

QString redPacketGreeting(const ChatEntry &entry)
{
    const QString greeting = entry.card ? textOf(*entry.card, "greeting") : QString();
    if (!greeting.isEmpty())
        return greeting;
    static const QRegularExpression label(QStringLiteral("^\\[红包\\]\\s*"));
    // The label is removed from a copy, and the pattern is anchored, so the same text later in the
    // body stays.
    return QString(entry.body).remove(label);
}

QString packetLookText(const AppLocalizations &texts, const QString &look)
{
    if (look == QLatin1String("claimed"))
        return localizedPick(texts, "已领取", "Opened");
    if (look == QLatin1String("finished"))
        return localizedPick(texts, "已被领完", "All taken");
    if (look == QLatin1String("expired"))
        return localizedPick(texts, "已过期", "Expired");
    return {};
}

QString redPacketFooter(const AppLocalizations &texts, const ChatEntry &entry)
{
    const bool exclusive = entry.card && textOf(*entry.card, "kind") == QLatin1String("exclusive");
    return exclusive ? localizedPick(texts, "专属红包", "For one member")
                     : localizedPick(texts, "栖木邻里红包", "Qimu Linli red packet");
}

// Recognises three shapes: mobile numbers of 11 digits with an optional 86 prefix, landlines with
// an area code starting with 0, and ten-digit 400 or 800 numbers. The lookarounds refuse a match
// inside a longer digit run, so 12 digits starting with 138 give no number. Joined in order, the
// segment texts give back the whole input: "Call 138-0000-0000 now" gives "Call ", the number and
// " now". Empty text gives an empty list.
QList<PhoneSegment> phoneSegments(const QString &text)
{
    // PCRE2's \d is ASCII only unless Unicode properties are asked for: other digits never
    // make a number.
    static const QRegularExpression phone(QStringLiteral(
        "(?<![\\d+])(?:\\+?86[- ]?)?1[3-9]\\d(?:[- ]?\\d{4}){2}(?!\\d)"
        "|(?<!\\d)0\\d{2,3}-?\\d{7,8}(?!\\d)"
        "|(?<!\\d)[48]00[- ]?\\d{3}[- ]?\\d{4}(?!\\d)"));
    static const QRegularExpression separators(QStringLiteral("[ -]"));
    QList<PhoneSegment> segments;
    // Marks the end of the last match; text between it and the next match becomes a plain segment,
    // and adjacent matches add no empty one.
    qsizetype covered = 0;
    auto matches = phone.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > covered)
            segments.append({text.mid(covered, match.capturedStart() - covered), std::nullopt});
        const QString run = match.captured();
        // The text keeps the writer's spacing for display, while the number loses spaces and
        // hyphens but keeps a leading plus: "+86 138-0000-0000" becomes "+8613800000000".
        segments.append({run, QString(run).remove(separators)});
        covered = match.capturedEnd();
    }
    if (covered < text.size())
        segments.append({text.mid(covered), std::nullopt});
    return segments;
}

} // namespace velmora
