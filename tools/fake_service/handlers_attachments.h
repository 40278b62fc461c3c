#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace velmora::fake {

class FakeService;

// One file the fake serves for a message.
struct FakeAttachment {
    QByteArray bytes;
    QString name;
    QString mime;
    std::optional<qint64> declaredSize;    // the "size" answered; the bytes' length when unset
    std::optional<QString> declaredSha256; // the "sha256" answered; the bytes' digest when unset
    bool withoutLength = false;            // bytes sent in chunks, without Content-Length
};

// The attachment files of the fake service: "user@qel_chat_user_attachment" answers a
// one-time link under /attachments/blob that serves the bytes.
class FakeAttachments : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void put(qint64 messageId, FakeAttachment file) { m_files[messageId] = std::move(file); }
    void remove(qint64 messageId) { m_files.erase(messageId); }
    const FakeAttachment *file(qint64 messageId) const;
    // How often the bytes of a message went out.
    int served(qint64 messageId) const;

    // Every link answers 410 Gone, as the service does once a file has expired.
    bool expireLinks = false;
    // Called just before the bytes of a message go out.
    std::function<void(qint64 messageId)> onServe;

    // Internal: the link's message, none when unknown.
    QString issueLink(qint64 messageId);
    std::optional<qint64> linkTarget(const QString &token) const;
    void countServed(qint64 messageId) { ++m_served[messageId]; }

private:
    std::map<qint64, FakeAttachment> m_files;
    std::map<qint64, int> m_served;
    std::map<QString, qint64> m_links;
};

// Attachment access and bytes, and the inbox read marks.
void registerAttachmentHandlers(FakeService &service);
// The files registered by registerAttachmentHandlers (registering them when missing).
FakeAttachments &fakeAttachments(FakeService &service);

} // namespace velmora::fake
