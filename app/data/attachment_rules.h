#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <string>

#include <qcoro/qcorotask.h>

namespace velmora {

class AppLocalizations;

// Why a file may not be sent; `reason` is one of the codes of attachmentRejectedText.
class AttachmentRejected : public std::exception {
public:
    explicit AttachmentRejected(QString reason) : m_reason(std::move(reason)), m_what(m_reason.toStdString())
    {
    }
    const QString &reason() const noexcept { return m_reason; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_reason;
    std::string m_what;
};

// Throws AttachmentRejected unless the file may be sent as `kind` ("image", "voice",
// "video", "file").
void validateAttachment(const QString &name, qint64 size, const QString &kind);
// The user's text for a refusal: Chinese when the text table is the Chinese one.
QString attachmentRejectedText(const AppLocalizations &l10n, const AttachmentRejected &rejected);
QString attachmentRejectedText(bool chinese, const AttachmentRejected &rejected);
QString mimeTypeFor(const QString &name);
// A name safe as a file name: reserved and control characters replaced, at most 120
// characters and 200 UTF-8 bytes, cut from the front so the extension survives.
QString safeFileName(const QString &name);

// The decryption of an end-to-end encrypted attachment's downloaded bytes: a JSON object
// {"v": 1, "ciphertext": base64} opened with the descriptor's "key" and "nonce" and its
// "client_id" as additional data. Runs on a background worker; the key is wiped after
// use. Format errors "Invalid encrypted file" and "Invalid encrypted file size";
// an authentication failure throws AttachmentDecryptionFailed.
QCoro::Task<QByteArray> decryptAttachmentBytes(QByteArray bytes, Json encryption, qint64 size);

class AttachmentDecryptionFailed : public std::exception {
public:
    const char *what() const noexcept override { return "Attachment decryption failed"; }
};

} // namespace velmora
