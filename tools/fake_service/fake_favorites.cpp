/*
 * Collects a favourite's bytes from base64 chunks and turns them into a stored favourite. The
 * upload handler passes each body to chunk(), which keeps the partial upload in m_uploads under
 * its upload id until the last byte is there; the cancel handler drops that entry. Chunks must
 * come in order, because each offset has to equal the number of bytes already held. A finished
 * favourite goes through the store hook when set, and its bytes go to keep or, without it, into
 * files.
 */
#include "fake_favorites.h"

#include "fake_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>

namespace velmora::fake {

FakeFavorites &FakeFavorites::of(FakeService &service)
{
    return addOnOf<FakeFavorites>(service, [&] { return new FakeFavorites(service); });
}

FakeFavorites::FakeFavorites(FakeService &service) : QObject(&service)
{
    service.on(
        QStringLiteral("mine@qel_voip_mine_favorite_upload"),
        [this](const FakeRequest &r) { return chunk(r.userId, r.body); }, true);
    service.on(
        QStringLiteral("mine@qel_voip_mine_favorite_cancel_upload"),
        [this](const FakeRequest &r) {
            const QString id = jsonText(jsonField(r.body, "upload_id"));
            cancels << id;
            // Erasing an id that has no upload does nothing, so a late or repeated cancel is
            // answered the same way.
            m_uploads.erase(id);
            return Json::object();
        },
        true);
}

QString FakeFavorites::fileLink(std::int64_t id)
{
    return QStringLiteral("/_fake/favorites/file/") + QString::number(id);
}

Json FakeFavorites::chunk(const QString &userId, const Json &body)
{
    Json recorded = body;
    // Malformed base64 decodes to an empty array here, so such a chunk adds no bytes.
    const QByteArray content = QByteArray::fromBase64(jsonText(jsonField(body, "content")).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    recorded["content"] = content.size();
    uploads << recorded;

    const QString id = jsonText(jsonField(body, "upload_id"));
    const std::int64_t size = jsonInt(jsonField(body, "size"));
    const std::int64_t offset = jsonInt(jsonField(body, "offset"));
    if (id.isEmpty() || size < 1 || size > 64 * 1024 * 1024)
        throw FakeError(QStringLiteral("FAVORITE_UPLOAD_INVALID"), QStringLiteral("上传参数无效"));
    Upload &upload = m_uploads[id];
    // Size 0 marks an entry that operator[] has just made, since sizes below 1 were refused above.
    // The first chunk fixes the key, size and digest that later ones must repeat.
    if (upload.size == 0) {
        upload.requestKey = jsonText(jsonField(body, "request_key"));
        upload.size = size;
        upload.sha256 = jsonText(jsonField(body, "sha256"));
    }
    if (upload.requestKey != jsonText(jsonField(body, "request_key")) || upload.size != size ||
        upload.sha256 != jsonText(jsonField(body, "sha256")) || offset != upload.bytes.size())
        throw FakeError(QStringLiteral("FAVORITE_UPLOAD_CONFLICT"), QStringLiteral("上传进度不一致"));
    if (upload.bytes.size() + content.size() > size)
        throw FakeError(QStringLiteral("FAVORITE_UPLOAD_INVALID"), QStringLiteral("上传内容超出文件大小"));
    upload.bytes += content;

    if (!offsets.isEmpty()) {
        // A scripted answer: the client sends its next chunk from there.
        const std::int64_t scripted = offsets.takeFirst();
        // The clamp only ever drops bytes. With 100 held, a scripted 40 keeps 40, so a client
        // resuming at 40 passes the offset check; a scripted 500 keeps all 100 but is still
        // answered as 500. This return also comes before the completion test, so a scripted answer
        // never finishes an upload.
        upload.bytes.truncate(qsizetype(std::clamp<std::int64_t>(scripted, 0, upload.bytes.size())));
        return Json{{"offset", scripted}};
    }
    if (upload.bytes.size() < size)
        return Json{{"offset", upload.bytes.size()}};
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(upload.bytes, QCryptographicHash::Sha256).toHex());
    // Copied first because upload refers into the map. Erasing before the digest check means that
    // after a mismatch the same id starts again at offset 0.
    const Upload done = upload;
    m_uploads.erase(id);
    if (digest != done.sha256)
        throw FakeError(QStringLiteral("FAVORITE_UPLOAD_DIGEST"), QStringLiteral("文件校验失败"));
    Json favorite = Json::object();
    favorite["id"] = m_nextId++;
    for (const char *key : {"kind", "name", "source"})
        favorite[key] = jsonField(body, key);
    favorite["content"] = "";
    favorite["title"] = "";
    favorite["size"] = size;
    for (const char *key : {"width", "height", "duration"})
        if (body.contains(key))
            favorite[key] = jsonField(body, key);
    favorite["created_at"] = QDateTime::currentSecsSinceEpoch();
    if (store)
        favorite = store(userId, favorite);
    // The id is read back from the favourite, as store may have returned it with another one.
    if (keep)
        keep(jsonInt(jsonField(favorite, "id")), done.bytes);
    else
        files[jsonInt(jsonField(favorite, "id"))] = done.bytes;
    return Json{{"favorite", favorite}};
}

} // namespace velmora::fake
