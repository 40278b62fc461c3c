/*
 * Holds the rules an attachment passes on its way out and the decryption of one that came in.
 * validateAttachment refuses a file by throwing a reason code, which attachmentRejectedText turns
 * into Chinese or English text. The name helpers derive an extension, a MIME type or a storable
 * file name from whatever name is given. decryptAttachmentBytes parses and opens an encrypted
 * envelope on a worker thread and reports failures as exceptions to the awaiting caller. The
 * functions share no changing state, so they can be called in any order.
 */
#include "data/attachment_rules.h"

#include "core/api/format_exception.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <sodium.h>
#include <variant>

#include <qcoro/qcorofuture.h>

namespace velmora {

namespace {

// The size limits are binary: 1, 8 and 20 MiB, the last being 20 * 1024 * 1024 = 20,971,520 bytes.
// A file of exactly the limit passes.
constexpr qint64 kVoiceLimit = 1'048'576;
constexpr qint64 kImageLimit = 8'388'608;
constexpr qint64 kFileLimit = 20'971'520;
constexpr qsizetype kNameLimit = 180;
// Counted in UTF-16 units, as QString::size does. The byte limit below is needed as well, since
// 120 Chinese characters take 360 bytes in UTF-8.
constexpr qsizetype kSafeNameChars = 120;
// Linux allows 255 bytes per name; room is left for the id and "_" in front.
constexpr qsizetype kSafeNameBytes = 200;

// Gives the extension in lower case with its dot: "a/b.tar.GZ" yields ".gz". The text after the
// last slash or backslash is searched, so a dot in a folder name does not count. A dot in first
// place, as in ".profile", marks a hidden file and yields nothing.
QString dottedExtensionOf(const QString &name)
{
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString segment = slash < 0 ? name : name.mid(slash + 1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return segment.mid(dot).toLower();
}

// The last `count` UTF-16 units without starting inside a surrogate pair.
QString tailUnits(const QString &text, qsizetype count)
{
    // With 125 units and a count of 120 the tail starts at unit 5. If that unit is the second half
    // of a surrogate pair, it starts at 6 and keeps 119 units.
    qsizetype from = text.size() - count;
    if (from <= 0)
        return text;
    if (text.at(from).isLowSurrogate())
        ++from;
    return text.mid(from);
}

// Walks back from the end one whole character at a time until the next would exceed the limit. For
// 116 Chinese characters followed by ".jpg" and a limit of 200, the extension takes 4 bytes and 65
// characters take 195; one more would make 202, so 199 bytes stay.
QString tailUtf8(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype from = text.size();
    while (from > 0) {
        qsizetype start = from - 1;
        // Both halves of a surrogate pair are measured together, because a lone half has no valid
        // UTF-8 form and its size would be wrong.
        if (text.at(start).isLowSurrogate() && start > 0 && text.at(start - 1).isHighSurrogate())
            --start;
        const qsizetype size = text.mid(start, from - start).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        from = start;
    }
    return text.mid(from);
}

// None for a field that is not text or holds invalid base64. Empty text decodes to an empty array,
// which is not a failure here, so callers check the length themselves.
std::optional<QByteArray> base64Field(const Json &object, const char *key)
{
    const Json &field = jsonField(object, key);
    if (!field.is_string())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(field.get<std::string>()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

// The first failing check decides the reason: size, then name, then the rules of the kind. An
// empty file with a bad name is therefore reported as "empty". A kind without rules of its own,
// such as "file", may have any extension and needs only to meet the general limit.
void validateAttachment(const QString &name, qint64 size, const QString &kind)
{
    if (size < 1)
        throw AttachmentRejected(QStringLiteral("empty"));
    bool badName = name.isEmpty() || name.size() > kNameLimit;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u <= 0x1F || u == 0x7F || u == u'/' || u == u'\\')
            badName = true;
    }
    if (badName)
        throw AttachmentRejected(QStringLiteral("name"));
    // Drops the dot to match the lists below. A name without an extension gives empty text, which
    // is in none of them.
    const QString extension = dottedExtensionOf(name).mid(1);
    if (kind == QLatin1String("image")) {
        static const QStringList allowed{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("gif"), QStringLiteral("webp")};
        if (!allowed.contains(extension))
            throw AttachmentRejected(QStringLiteral("type"));
    }
    if (kind == QLatin1String("voice")) {
        static const QStringList allowed{QStringLiteral("m4a"), QStringLiteral("webm"),
                                         QStringLiteral("ogg")};
        // Voice has one reason for both failures: a 2 MiB "a.m4a" is refused as "voice", not as
        // "tooLarge". The return after it skips the larger general limit.
        if (!allowed.contains(extension) || size > kVoiceLimit)
            throw AttachmentRejected(QStringLiteral("voice"));
        return;
    }
    if (kind == QLatin1String("video") && extension != QLatin1String("mp4"))
        throw AttachmentRejected(QStringLiteral("type"));
    const qint64 limit = kind == QLatin1String("image") ? kImageLimit : kFileLimit;
    if (size > limit)
        throw AttachmentRejected(QStringLiteral("tooLarge"));
}

QString attachmentRejectedText(bool chinese, const AttachmentRejected &rejected)
{
    struct Texts {
        const char *zh;
        const char *en;
    };
    static const QHash<QString, Texts> texts{
        {QStringLiteral("empty"), {"不能发送空文件", "The file is empty"}},
        {QStringLiteral("name"),
         {"文件名过长或包含不支持的字符", "The file name is too long or has unsupported characters"}},
        {QStringLiteral("type"),
         {"请选择 JPG、PNG、GIF 或 WebP 图片", "Choose a JPG, PNG, GIF or WebP image"}},
        {QStringLiteral("voice"), {"发送失败", "Not sent"}},
        {QStringLiteral("tooLarge"), {"文件最大支持 20 MB", "Files can be up to 20 MB"}},
        {QStringLiteral("tooLong"), {"单条消息最多 5000 个字符", "Messages can be up to 5000 characters"}},
        {QStringLiteral("video"), {"视频无法发送，请重新拍摄", "This video can't be sent. Record it again."}},
        {QStringLiteral("unreadable"),
         {"无法读取文件，请确认它还在原来的位置",
          "The file can't be read. Check that it is still where it was"}},
        {QStringLiteral("folderLimit"),
         {"文件夹最多支持 200 MB 原始内容、10000 项，请拆分后发送",
          "Folders support up to 200 MB of source content and 10,000 entries. Split this folder before "
          "sending"}},
        {QStringLiteral("folderLink"),
         {"文件夹包含链接或特殊文件，请移除后再发送",
          "This folder contains links or special files. Remove them before sending"}},
        {QStringLiteral("count"),
         {"一条消息最多放 20 个图片或文件", "A message holds up to 20 pictures or files"}},
    };
    // A code without an entry falls back to the general "Not sent" text, so a new reason still
    // shows something until it is added to the table.
    const auto found = texts.constFind(rejected.reason());
    const Texts entry = found == texts.constEnd() ? Texts{"发送失败", "Not sent"} : *found;
    return QString::fromUtf8(chinese ? entry.zh : entry.en);
}

QString attachmentRejectedText(const AppLocalizations &l10n, const AttachmentRejected &rejected)
{
    return attachmentRejectedText(l10n.isChinese(), rejected);
}

// The lookup uses the lower-case extension, so "A.JPG" gives image/jpeg. A missing or unlisted
// extension gives application/octet-stream. The type is derived from the name alone; the content
// is not examined.
QString mimeTypeFor(const QString &name)
{
    static const QHash<QString, QString> types{
        {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".png"), QStringLiteral("image/png")},
        {QStringLiteral(".gif"), QStringLiteral("image/gif")},
        {QStringLiteral(".webp"), QStringLiteral("image/webp")},
        {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral(".txt"), QStringLiteral("text/plain")},
        {QStringLiteral(".zip"), QStringLiteral("application/zip")},
        {QStringLiteral(".mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral(".mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral(".m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral(".webm"), QStringLiteral("audio/webm")},
        {QStringLiteral(".ogg"), QStringLiteral("audio/ogg")},
    };
    return types.value(dottedExtensionOf(name), QStringLiteral("application/octet-stream"));
}

QString safeFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool reserved = u == u'<' || u == u'>' || u == u':' || u == u'"' || u == u'/' || u == u'\\' ||
                              u == u'|' || u == u'?' || u == u'*' || u <= 0x1F;
        safe += reserved ? QChar(u'_') : c;
    }
    // Trimming comes before the test for dots, so " .. " is recognised as ".." and replaced
    // instead of being used as a path to the parent folder.
    safe = safe.trimmed();
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("file");
    if (safe.size() > kSafeNameChars)
        safe = tailUnits(safe, kSafeNameChars);
    // The cut by units may still leave too many bytes, so the byte limit is applied to its result.
    if (safe.toUtf8().size() > kSafeNameBytes)
        safe = tailUtf8(safe, kSafeNameBytes);
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("file");
    return safe;
}

QCoro::Task<QByteArray> decryptAttachmentBytes(QByteArray bytes, Json encryption, qint64 size)
{
    // The worker returns its failures as values, and the coroutine turns them into exceptions
    // after the await. The lambda owns copies of its inputs, so it does not depend on the caller's
    // data while it runs.
    enum class Failure { Format, Size, Authentication };
    using Outcome = std::variant<QByteArray, Failure>;
    auto work = [bytes, encryption = std::move(encryption), size]() -> Outcome {
        const Json envelope = parseJson(bytes);
        const Json &version = jsonField(envelope, "v");
        if (!envelope.is_object() || !version.is_number_integer() || version.get<std::int64_t>() != 1)
            return Failure::Format;
        const std::optional<QByteArray> ciphertext = base64Field(envelope, "ciphertext");
        std::optional<QByteArray> key = base64Field(encryption, "key");
        const std::optional<QByteArray> nonce = base64Field(encryption, "nonce");
        // sodium_memzero is used because a compiler may drop an ordinary memset on memory that is
        // not read again. Each way out after this point has to call wipe first.
        auto wipe = [&key] {
            if (key && !key->isEmpty())
                sodium_memzero(key->data(), size_t(key->size()));
        };
        // These tests have to precede the decryption: libsodium reads a fixed number of key and
        // nonce bytes from bare pointers, and a ciphertext shorter than the tag would give the
        // plain buffer a negative size.
        if (!ciphertext || !key || !nonce || key->size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES ||
            nonce->size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES ||
            ciphertext->size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) {
            wipe();
            return Failure::Format;
        }
        // The additional data is authenticated but not encrypted. It must match the sender's bytes
        // exactly, or the decryption fails even with the right key.
        const QByteArray associated = jsonText(jsonField(encryption, "client_id")).toUtf8();
        // The ciphertext ends with a 16-byte tag, so 1,016 bytes of it leave room for 1,000 bytes
        // of plain text.
        QByteArray plain(ciphertext->size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
        unsigned long long plainLength = 0;
        const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainLength, nullptr,
            reinterpret_cast<const unsigned char *>(ciphertext->constData()),
            static_cast<unsigned long long>(ciphertext->size()),
            reinterpret_cast<const unsigned char *>(associated.constData()),
            static_cast<unsigned long long>(associated.size()),
            reinterpret_cast<const unsigned char *>(nonce->constData()),
            reinterpret_cast<const unsigned char *>(key->constData()));
        // Wiped before the result is examined, so success and failure both clear the decoded key.
        wipe();
        if (rc != 0)
            return Failure::Authentication;
        plain.truncate(qsizetype(plainLength));
        // `size` is the length of the plain file, not of the download, and is compared once the
        // content has been authenticated.
        if (plain.size() != size)
            return Failure::Size;
        return plain;
    };
    Outcome outcome = co_await QtConcurrent::run(std::move(work));
    if (auto *failure = std::get_if<Failure>(&outcome)) {
        if (*failure == Failure::Authentication)
            throw AttachmentDecryptionFailed();
        throw FormatException(*failure == Failure::Size ? QStringLiteral("Invalid encrypted file size")
                                                        : QStringLiteral("Invalid encrypted file"));
    }
    co_return std::get<QByteArray>(std::move(outcome));
}

} // namespace velmora
