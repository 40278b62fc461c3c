/*
 * Answers attachment requests in two steps: the access command checks that the message has a file
 * and returns a fresh link with size, digest, mime and name, then a GET on that link sends the
 * bytes. Both handlers share one FakeAttachments object, whose maps tie message ids to files and
 * tokens to message ids. A file must be put() before its link is asked for. The inbox read command
 * lives here too but touches none of that state.
 */
#include "handlers_attachments.h"

#include "fake_service.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace velmora::fake {

namespace {

const QString kBlobPath = QStringLiteral("/attachments/blob");

// The last field is the one the blob answer fills from withoutLength, so these short texts go out
// with their length.
RawAnswer plain(int status, QByteArray body)
{
    return RawAnswer{status, std::move(body), {{"Content-Type", "text/plain"}}, false};
}

} // namespace

const FakeAttachment *FakeAttachments::file(qint64 messageId) const
{
    const auto it = m_files.find(messageId);
    return it == m_files.end() ? nullptr : &it->second;
}

int FakeAttachments::served(qint64 messageId) const
{
    const auto it = m_served.find(messageId);
    return it == m_served.end() ? 0 : it->second;
}

QString FakeAttachments::issueLink(qint64 messageId)
{
    QByteArray token(16, Qt::Uninitialized);
    // Four 32-bit words fill exactly the 16 uninitialized bytes, which become 32 hex digits.
    // Changing the token's size means changing this count as well.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()), 4);
    const QString hex = QString::fromLatin1(token.toHex());
    m_links[hex] = messageId;
    return kBlobPath + QStringLiteral("?t=") + hex;
}

std::optional<qint64> FakeAttachments::linkTarget(const QString &token) const
{
    // The lookup leaves the token in m_links, so a link resolves again on later requests.
    const auto it = m_links.find(token);
    if (it == m_links.end())
        return std::nullopt;
    return it->second;
}

FakeAttachments &fakeAttachments(FakeService &service)
{
    if (auto *files = service.findChild<FakeAttachments *>(QString(), Qt::FindDirectChildrenOnly))
        return *files;
    registerAttachmentHandlers(service);
    // The new object was built with the service as its QObject parent, which is why this second
    // search among direct children finds it.
    return *service.findChild<FakeAttachments *>(QString(), Qt::FindDirectChildrenOnly);
}

void registerAttachmentHandlers(FakeService &service)
{
    auto *files = &addOnOf<FakeAttachments>(service, [&] { return new FakeAttachments(&service); });

    service.on(
        QStringLiteral("user@qel_chat_user_attachment"),
        [files](const FakeRequest &r) {
            const Json &id = jsonField(r.query, "message_id");
            if (!id.is_number_integer())
                throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
            const qint64 messageId = id.get<qint64>();
            const FakeAttachment *file = files->file(messageId);
            if (!file)
                throw FakeError(QStringLiteral("CHAT_MESSAGE_NOT_FOUND"), QStringLiteral("消息不存在"), 404);
            // Declared values win over real ones, so a test can announce a size or digest that
            // differs from the bytes served.
            const QString digest = file->declaredSha256.value_or(QString::fromLatin1(
                QCryptographicHash::hash(file->bytes, QCryptographicHash::Sha256).toHex()));
            Json answer = Json::object();
            answer["url"] = files->issueLink(messageId).toStdString();
            answer["size"] = file->declaredSize.value_or(file->bytes.size());
            answer["sha256"] = digest.toStdString();
            answer["mime"] = file->mime.toStdString();
            answer["name"] = file->name.toStdString();
            return answer;
        },
        true);

    service.onRaw(kBlobPath, [files](const QByteArray &method, const QUrl &url) {
        if (method != "GET")
            return plain(405, "method not allowed");
        const std::optional<qint64> messageId =
            files->linkTarget(QUrlQuery(url).queryItemValue(QStringLiteral("t")));
        if (!messageId)
            return plain(404, "not found");
        // An unknown token has already answered 404; 410 is for a known link that expired or whose
        // file was removed after issue.
        if (files->expireLinks)
            return plain(410, "gone");
        const FakeAttachment *file = files->file(*messageId);
        if (!file)
            return plain(410, "gone");
        // Runs before the bytes are copied into the answer, so a callback that replaces the file
        // through put() changes what goes out. Refused requests reach neither this nor the
        // counter.
        if (files->onServe)
            files->onServe(*messageId);
        files->countServed(*messageId);
        RawAnswer answer{
            200, file->bytes, {{"Content-Type", "application/octet-stream"}}, file->withoutLength};
        return answer;
    });

    service.on(
        QStringLiteral("inbox@qel_message_inbox_read"),
        [](const FakeRequest &r) {
            const Json &ids = jsonField(r.body, "ids");
            if (!ids.is_array())
                throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
            // One bad id refuses the whole list. The answer is the list's length, duplicates
            // included: [5, 5] gives 2, an empty list 0.
            for (const Json &id : ids)
                if (!id.is_number_integer() || id.get<qint64>() < 1)
                    throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
            Json answer = Json::object();
            answer["read"] = ids.size();
            return answer;
        },
        true);
}

} // namespace velmora::fake
