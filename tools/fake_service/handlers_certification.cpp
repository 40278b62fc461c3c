/*
 * Plays the service side of certifying an application: chunked image uploads, creating and
 * editing, submitting for review, the verdict, and reading the licence and invitations. An upload
 * grows in uploads and becomes an annex with an id; a certification save ties annex ids to the
 * application's Record, submit marks it pending, and review() approves or rejects it. Applications
 * themselves belong to FakeApplications, while Record holds what certification adds, so both are
 * updated together. Writes must name the application's current version, and create, save and
 * submit replay their first answer when a request key is repeated. One-shot switches make uploads
 * and cancels misbehave.
 */
#include "handlers_certification.h"

#include "core/format/format.h"
#include "core/format/share_links.h"
#include "core/time/clock.h"
#include "fake_people.h"
#include "fake_service.h"
#include "handlers_applications.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <algorithm>
#include <utility>

namespace velmora::fake {

namespace {

// Members are keyed by number while requests carry the user as text. Text that is not a number
// gives 0.
std::int64_t certificationCaller(const FakeRequest &r)
{
    return r.userId.toLongLong();
}

// The short name is appended to a fixed prefix, so "save" gives "user@qel_service_user_save".
QString certificationOp(const char *action)
{
    return QStringLiteral("user@qel_service_user_") + QLatin1String(action);
}

// A null value counts as absent. The handlers use this to tell a key that was not sent from one
// sent as 0.
bool hasKey(const Json &map, const char *key)
{
    return map.is_object() && map.contains(key) && !map[key].is_null();
}

// A business licence scan: a pale card with a red seal, a few hundred bytes of PNG.
QByteArray demoLicensePng()
{
    QImage image(360, 240, QImage::Format_RGB32);
    image.fill(QColor(0xF7, 0xF1, 0xE3));
    // Eight grey strokes stand in for text, at y = 30, 54 and so on up to 198, each 220 pixels
    // wide.
    for (int y = 30; y < 210; y += 24)
        for (int x = 30; x < 250; ++x)
            image.setPixel(x, y, qRgb(0x8A, 0x80, 0x70));
    // A disc of radius 30 around (300, 180). The loops visit only its bounding square, which lies
    // inside the 360 by 240 image, so setPixel() stays in range.
    for (int y = 150; y < 210; ++y)
        for (int x = 270; x < 330; ++x)
            if ((x - 300) * (x - 300) + (y - 180) * (y - 180) < 900)
                image.setPixel(x, y, qRgb(0xC8, 0x2A, 0x2A));
    QByteArray png;
    // The buffer writes straight into png, so the image is encoded without a file.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// What the platform accepts as an application's service menu: at most six entries, each a
// leaf or a group of one to eight leaves, with titles and contents its types allow.
bool menuRulesHold(const Json &menu)
{
    // An empty array passes, so an application may have no menu at all; a missing or non-array
    // menu does not.
    if (!menu.is_array() || menu.size() > 6)
        return false;
    // Titles are measured after trimming, in UTF-16 units as QString counts them. The callers
    // allow 20 for a top entry and 24 for an item in a group.
    const auto titled = [](const Json &entry, int most) {
        const QString title = jsonText(jsonField(entry, "title")).trimmed();
        return !title.isEmpty() && title.size() <= most;
    };
    // The type decides what content must be: nothing for posts and shop, an https address for web,
    // an application id for application, some text for introduction. Any other type fails.
    const auto leafHolds = [](const Json &entry) {
        const QString type = jsonText(jsonField(entry, "type"));
        const QString content = jsonText(jsonField(entry, "content")).trimmed();
        if (type == QLatin1String("posts") || type == QLatin1String("shop"))
            return content.isEmpty();
        if (type == QLatin1String("web"))
            return httpsUriOrNull(content).has_value();
        if (type == QLatin1String("application"))
            return applicationIdOf(content).has_value();
        return type == QLatin1String("introduction") && !content.isEmpty();
    };
    for (const Json &entry : menu) {
        if (!entry.is_object() || !titled(entry, 20))
            return false;
        const Json &items = jsonField(entry, "items");
        // Only a non-empty items array makes a group, and then the entry's own type and content
        // are not looked at. An entry with an empty array is judged as a leaf.
        if (items.is_array() && !items.empty()) {
            if (items.size() > 8)
                return false;
            for (const Json &item : items)
                if (!item.is_object() || !titled(item, 24) || !leafHolds(item))
                    return false;
        } else if (!leafHolds(entry)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The lambda sits in a member function so that it can reach the constructor if that is not public.
FakeCertification &FakeCertification::of(FakeService &service)
{
    return addOnOf<FakeCertification>(service, [&] { return new FakeCertification(service); });
}

// Joins the application and its Record into the flat object that manage, save and submit return,
// as seen by one user. It only reads: an application without a Record is shown with default
// values, and an unknown id gives an empty object.
Json FakeCertification::recordFields(std::int64_t application, std::int64_t user) const
{
    const FakeApplications &apps = FakeApplications::of(m_service);
    const auto app = apps.applications.find(application);
    if (app == apps.applications.end())
        return Json::object();
    const auto found = records.find(application);
    const Record record = found == records.end() ? Record{} : found->second;
    const auto member = app->second.members.find(user);
    const QString role = member == app->second.members.end() ? QString() : member->second;
    // Without a Record the state comes from the application itself, as the default Record would
    // say nothing about it.
    const QString state = found == records.end() ? app->second.certificationState : record.state;
    // A city that is not in the list, such as the 0 of an unset one, gets an empty title.
    const auto cityTitle = [this](std::int64_t id) -> std::string {
        for (const Json &c : cities)
            if (jsonInt(jsonField(c, "id")) == id)
                return jsonText(jsonField(c, "title")).toStdString();
        return std::string();
    };
    // A name waiting for recertification is shown in place of the live one, so the editor sees
    // what was last saved.
    const QString name = record.draftName.isEmpty() ? app->second.name : record.draftName;
    // Two counters are sent: version guards the writes, while draft_revision is what a licence
    // download has to name.
    return Json{{"id", application},
                {"version", app->second.version},
                {"name", name.toStdString()},
                {"description", app->second.description.toStdString()},
                {"menu", app->second.menu},
                {"avatar", app->second.avatar.toStdString()},
                {"avatar_annex_id", record.avatarAnnex},
                {"has_license", !record.license.isEmpty()},
                {"draft_revision", record.draftRevision},
                {"certification_state", state.toStdString()},
                {"certification_reason", record.reason.toStdString()},
                {"certified", app->second.certified},
                {"certified_at", record.certifiedAt},
                {"recertification", record.recertification},
                {"review_state", record.reviewState.toStdString()},
                {"can_edit", role == QLatin1String("owner") || role == QLatin1String("admin")},
                {"role", role.toStdString()},
                {"city_id", record.cityId},
                {"city_title", cityTitle(record.cityId)},
                {"draft_city_id", record.draftCityId},
                {"draft_city_title", cityTitle(record.draftCityId)},
                {"cities", cities}};
}

// Turns a finished upload into an annex. The bytes must be copied before the erase, because upload
// refers to the very entry being erased; a caller must not touch it afterwards.
std::int64_t FakeCertification::annexFor(const QString &uploadId, const Upload &upload)
{
    const std::int64_t id = m_nextAnnex++;
    annexes[id] = upload.bytes;
    uploads.erase(uploadId);
    return id;
}

// Takes one base64 piece of an upload and answers with the offset to send next, or with the annex
// id once all bytes are there and the digest fits. The switches in the middle and at the end
// imitate a failing or odd server, one time each.
Json FakeCertification::chunk(const QString &operation, const Json &body, std::int64_t limit)
{
    const QString uploadId = jsonText(jsonField(body, "upload_id"));
    if (uploadId.isEmpty())
        throw FakeError(QStringLiteral("UPLOAD_ID_REQUIRED"), QStringLiteral("缺少上传标识"), 400);
    const std::int64_t size = jsonInt(jsonField(body, "size"));
    // Checked before the buffer is made, since its length is taken straight from this number.
    if (size < 1 || size > limit)
        throw FakeError(QStringLiteral("IMAGE_TOO_LARGE"), QStringLiteral("图片过大"), 400);
    const QString name = jsonText(jsonField(body, "name"));
    const QString sha = jsonText(jsonField(body, "sha256"));
    auto it = uploads.find(uploadId);
    // The first piece fixes operation, name, size and digest. The buffer gets its full length at
    // once, filled with zeros, so later pieces only overwrite.
    if (it == uploads.end())
        it = uploads.emplace(uploadId, Upload{operation, name, size, sha, QByteArray(qsizetype(size), '\0')}).first;
    Upload &upload = it->second;
    // Every later piece must repeat the same four values; otherwise one upload id could mix the
    // bytes of two files.
    if (upload.operation != operation || upload.name != name || upload.size != size || upload.sha256 != sha)
        throw FakeError(QStringLiteral("UPLOAD_MISMATCH"), QStringLiteral("上传内容不一致"), 400);
    // Counts pieces from 1, including those refused further down.
    ++upload.chunks;
    // Fails before anything is stored, so the client can send the same piece again. With
    // failAtChunk at 2 the second piece gets 503, and its retry, counted as the third, goes
    // through.
    if (failAtChunk > 0 && upload.chunks == failAtChunk) {
        failAtChunk = 0;
        throw FakeError(QString(), QString(), 503);
    }
    const std::int64_t offset = jsonInt(jsonField(body, "offset"));
    // Going back over bytes already received is allowed, which makes resending possible. Starting
    // beyond them is not, as it would leave a gap.
    if (offset < 0 || offset > upload.received)
        throw FakeError(QStringLiteral("UPLOAD_OFFSET"), QStringLiteral("上传位置不正确"), 409);
    const auto decoded = QByteArray::fromBase64Encoding(jsonText(jsonField(body, "content")).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Refuses broken base64, an empty piece and one that runs past the declared size: with size
    // 10, three bytes at offset 8 would end at 11. Writing them would make the buffer longer than
    // size.
    if (!decoded || decoded.decoded.isEmpty() || offset + decoded.decoded.size() > size)
        throw FakeError(QStringLiteral("UPLOAD_CONTENT"), QStringLiteral("上传内容无效"), 400);
    const std::int64_t end = offset + decoded.decoded.size();
    upload.bytes.replace(qsizetype(offset), decoded.decoded.size(), decoded.decoded);
    // The maximum keeps a resent piece from lowering the count: with 100 received, bytes 0 to 50
    // sent again leave it at 100.
    upload.received = std::max(upload.received, end);
    if (upload.received >= size) {
        // Reports the whole file as received but gives no annex id. The upload is kept, so another
        // valid piece can still finish it.
        if (wholeWithoutAnnex) {
            wholeWithoutAnnex = false;
            return Json{{"offset", size}};
        }
        // Taken over the assembled bytes, not piece by piece. toHex() gives lowercase, so the
        // client's digest must be lowercase too.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(upload.bytes, QCryptographicHash::Sha256).toHex());
        // An upload that was told to skip bytes has zeros in their place and cannot be expected to
        // match its digest, so the test is waived for it.
        if (!upload.skipped && digest != upload.sha256) {
            // The broken upload is dropped, so the same id starts again from nothing. Neither it
            // nor upload may be used after this.
            uploads.erase(it);
            throw FakeError(QStringLiteral("ANNEX_DIGEST_MISMATCH"), QStringLiteral("文件校验失败"), 400);
        }
        return Json{{"annex_id", annexFor(uploadId, upload)}};
    }
    // Normally the next piece starts where this one ended. At most one of the switches below
    // alters that for a given piece: stalling goes first, then overlapping, then skipping.
    std::int64_t next = end;
    if (stallNext) {
        stallNext = false;
        // Asks for the same offset again although the bytes are already stored.
        next = offset;
    } else if (overlapBytes > 0) {
        // Asks for some bytes a second time but always moves on by at least one. A piece from 0 to
        // 1000 with an overlap of 200 gives 800.
        next = std::max(offset + 1, end - overlapBytes);
        overlapBytes = 0;
    } else if (skipBytes > 0) {
        // Jumps ahead but leaves at least the last byte to be sent. With size 5000, a piece ending
        // at 1000 and 500 to skip, the answer is 1500.
        next = std::min(size - 1, end + skipBytes);
        // Without raising the count, the next piece at that offset would be refused as a gap.
        upload.received = std::max(upload.received, next);
        upload.skipped = true;
        skipBytes = 0;
    }
    return Json{{"offset", next}};
}

// Publishes an annex as an image at a path of its own and returns the full address. An unknown
// annex gives an empty address and registers nothing.
QString FakeCertification::avatarAddressOf(std::int64_t annex)
{
    const auto found = annexes.find(annex);
    if (found == annexes.end())
        return QString();
    // The handler gets its own copy, so it does not depend on the entry in annexes.
    const QByteArray bytes = found->second;
    const QString path = QStringLiteral("/_fake/application-avatars/%1").arg(annex);
    // The content type is told from the PNG signature at the start; whatever lacks it is served as
    // JPEG.
    m_service.onRaw(path, [bytes](const QByteArray &, const QUrl &) {
        return RawAnswer{200, bytes, {{"Content-Type", bytes.startsWith("\x89PNG") ? "image/png" : "image/jpeg"}}};
    });
    return m_service.baseUrl().resolved(QUrl(path)).toString();
}

// Saves the everyday profile: name, description and menu. All checks come before the first change,
// so a refused save leaves application and record as they were.
Json FakeCertification::saveProfile(FakeApplications::Application &app, Record &record, const Json &body)
{
    if (jsonInt(jsonField(body, "version")) != app.version)
        throw FakeError(QStringLiteral("APPLICATION_VERSION_CHANGED"), QStringLiteral("资料已被修改，请刷新后重试"), 409);
    const QString name = jsonText(jsonField(body, "name")).trimmed();
    // Counted after trimming, in UTF-16 units; create and the certification form apply the same
    // limits.
    if (name.size() < 2 || name.size() > 30)
        throw FakeError(QStringLiteral("APPLICATION_NAME_INVALID"), QStringLiteral("名称需为 2 到 30 个字"), 400);
    if (jsonText(jsonField(body, "description")).size() > 200)
        throw FakeError(QStringLiteral("APPLICATION_DESCRIPTION_INVALID"), QStringLiteral("简介最多 200 个字"), 400);
    if (!menuRulesHold(jsonField(body, "menu")))
        throw FakeError(QStringLiteral("MENU_INVALID"), QStringLiteral("服务菜单不符合规则"), 400);
    // Compared with the name the editor was shown, so saving a waiting draft name again is not a
    // rename.
    const QString current = record.draftName.isEmpty() ? app.name : record.draftName;
    const bool renamed = name != current;
    // During a review only the name is locked; description and menu can still be saved.
    if (renamed && record.state == QLatin1String("pending"))
        throw FakeError(QStringLiteral("CERTIFICATION_PENDING"), QStringLiteral("审核期间不能修改名称"), 409);
    app.description = jsonText(jsonField(body, "description")).trimmed();
    app.menu = jsonField(body, "menu");
    bool recertification = false;
    // A certified name stays live until review() approves the new one: renaming a certified "A" to
    // "B" leaves app.name at "A" and puts "B" in draftName. An uncertified application is renamed
    // at once.
    if (renamed && app.certified) {
        record.draftName = name;
        record.recertification = true;
        record.reviewState = QStringLiteral("draft");
        recertification = true;
    } else if (renamed) {
        app.name = name;
    }
    // Raised by every accepted save, changed or not, so a client must take the new number from the
    // answer.
    ++app.version;
    // The followers' directories carry the name, description and menu: a newer snapshot.
    FakeApplications &apps = FakeApplications::of(m_service);
    // Each user following this application gets one new snapshot, after all the changes are in
    // place.
    for (const auto &[follower, list] : apps.following)
        if (std::find(list.begin(), list.end(), app.id) != list.end())
            FakePeople::of(m_service).publish(follower);
    return Json{{"recertification", recertification}, {"version", app.version}};
}

// Records the cancel and drops the upload before the failure switch is looked at, so a client that
// gets the 500 has still cancelled. An unknown id is no error.
Json FakeCertification::cancelUpload(const QString &operation, const Json &body)
{
    const QString id = jsonText(jsonField(body, "upload_id"));
    cancels << std::make_pair(operation, id);
    uploads.erase(id);
    if (cancelFails) {
        cancelFails = false;
        throw FakeError(QString(), QString(), 500);
    }
    return Json::object();
}

// Gives the platform's verdict, which no request handler does. The version goes up either way, so
// forms opened before the verdict are out of date.
void FakeCertification::review(std::int64_t application, bool approve, const QString &reason)
{
    FakeApplications &apps = FakeApplications::of(m_service);
    FakeApplications::Application &app = apps.applications[application];
    Record &record = records[application];
    ++app.version;
    if (approve) {
        app.certified = true;
        record.state = QStringLiteral("approved");
        record.reason.clear();
        record.certifiedAt = m_service.clock().nowSeconds();
        // The city asked for becomes the certified one only now; until then the two can differ.
        record.cityId = record.draftCityId;
        // Moves the draft name into place and empties the draft in one step, so recordFields()
        // goes back to the live name.
        if (!record.draftName.isEmpty())
            app.name = std::exchange(record.draftName, QString());
        record.recertification = false;
        record.reviewState.clear();
    } else {
        record.state = QStringLiteral("rejected");
        record.reason = reason;
        // A certified application keeps its certificate when a recertification fails. Its draft
        // name stays too, and the review state returns to "draft".
        if (app.certified)
            record.reviewState = QStringLiteral("draft");
    }
    // The state is kept in both places, so each change to the record's state is copied to the
    // application.
    app.certificationState = record.state;
}

// Binds all the operations. A manage handler meant to be extended must be registered on the
// service before this runs, since it is picked up here once.
FakeCertification::FakeCertification(FakeService &service) : QObject(&service), m_service(service)
{
    // Makes a write repeatable: the first successful answer is stored under request_key and
    // returned for every later use of that key. An error leaves apply() before the answer is
    // stored, so the same key can be tried again. The handlers copy this lambda because it is a
    // local of the constructor.
    const auto once = [this](const FakeRequest &r, const std::function<Json()> &apply) {
        const QString key = jsonText(jsonField(r.body, "request_key"));
        if (key.isEmpty())
            throw FakeError(QStringLiteral("REQUEST_KEY_REQUIRED"), QStringLiteral("缺少请求标识"), 400);
        // Found keys are answered before the new body is read. The store is shared by create, save
        // and submit, so a key must not be reused between them.
        if (const auto done = m_answers.find(key); done != m_answers.end())
            return done->second;
        Json answer = apply();
        m_answers[key] = answer;
        return answer;
    };
    const auto cancel = [this](const QString &operation, const Json &body) { return cancelUpload(operation, body); };
    service.on(
        certificationOp("avatar_upload"),
        [this, cancel](const FakeRequest &r) {
            // Avatar uploads are cancelled through the upload operation itself, with cancel set to
            // 1; the licence has an operation of its own for that.
            if (jsonInt(jsonField(r.body, "cancel")) == 1)
                return cancel(r.operation, r.body);
            // The avatar limit is 512 KiB.
            return chunk(r.operation, r.body, 524'288);
        },
        true);
    // The licence may be up to 8 MiB, sixteen times the avatar's limit.
    service.on(
        certificationOp("license_upload"),
        [this](const FakeRequest &r) { return chunk(r.operation, r.body, 8'388'608); }, true);
    service.on(
        certificationOp("license_cancel"), [cancel](const FakeRequest &r) { return cancel(r.operation, r.body); },
        true);

    service.on(
        certificationOp("create"),
        [this, once](const FakeRequest &r) {
            // Capturing r by reference is fine because once() runs the lambda before it returns.
            return once(r, [this, &r] {
                const QString name = jsonText(jsonField(r.body, "name")).trimmed();
                if (name.size() < 2 || name.size() > 30)
                    throw FakeError(QStringLiteral("APPLICATION_NAME_INVALID"), QStringLiteral("名称需为 2 到 30 个字"),
                                    400);
                if (!jsonField(r.body, "menu").is_array())
                    throw FakeError(QStringLiteral("APPLICATION_MENU_INVALID"), QStringLiteral("菜单格式不正确"), 400);
                const std::int64_t annex = jsonInt(jsonField(r.body, "avatar_annex_id"));
                // The avatar is optional, but an id that is sent must belong to a finished upload.
                if (hasKey(r.body, "avatar_annex_id") && !annexes.count(annex))
                    throw FakeError(QStringLiteral("ANNEX_NOT_FOUND"), QStringLiteral("头像不存在"), 400);
                FakeApplications &apps = FakeApplications::of(m_service);
                const std::int64_t id = m_nextApplication++;
                // The entry is made only after the checks above, so a refused request uses up no
                // id and leaves no half-made application.
                FakeApplications::Application &app = apps.applications[id];
                app.id = id;
                app.publicId = FakeApplications::publicIdOf(id);
                app.name = name;
                app.description = jsonText(jsonField(r.body, "description")).trimmed();
                app.members[certificationCaller(r)] = QStringLiteral("owner");
                records[id].avatarAnnex = annex;
                // Without an avatar the annex is 0 and the address comes back empty.
                app.avatar = avatarAddressOf(annex);
                ++creates;
                return Json{{"id", id}};
            });
        },
        true);

    // The directory's management record, when one is served, gains the certification keys.
    const Handler base = service.handlerOf(certificationOp("manage"));
    // Registers the same operation name that base was read from, so base has to be fetched first.
    service.on(
        certificationOp("manage"),
        [this, base](const FakeRequest &r) {
            const std::int64_t id = jsonInt(jsonField(r.query, "id"));
            const FakeApplications &apps = FakeApplications::of(m_service);
            const auto app = apps.applications.find(id);
            // A caller who is not a member gets the same 404 as for an unknown id.
            if (app == apps.applications.end() || !app->second.members.count(certificationCaller(r)))
                throw FakeError(QStringLiteral("APPLICATION_NOT_FOUND"), QStringLiteral("应用号不存在"), 404);
            // With no earlier handler, a small record holding just the public id is the starting
            // point.
            Json record = base ? base(r) : Json{{"public_id", app->second.publicId.toStdString()}};
            const Json fields = recordFields(id, certificationCaller(r));
            // Keys that both records have take the certification value.
            for (const auto &field : fields.items())
                record[field.key()] = field.value();
            return record;
        },
        true);

    // Serves two forms under one name. Both need an owner or admin, and what follows depends on
    // whether the body has an avatar_annex_id.
    service.on(
        certificationOp("save"),
        [this, once](const FakeRequest &r) {
            return once(r, [this, &r] {
                const std::int64_t id = jsonInt(jsonField(r.body, "id"));
                FakeApplications &apps = FakeApplications::of(m_service);
                const auto found = apps.applications.find(id);
                const std::int64_t user = certificationCaller(r);
                if (found == apps.applications.end() || !found->second.members.count(user))
                    throw FakeError(QStringLiteral("APPLICATION_NOT_FOUND"), QStringLiteral("应用号不存在"), 404);
                FakeApplications::Application &app = found->second;
                const QString role = app.members[user];
                if (role != QLatin1String("owner") && role != QLatin1String("admin"))
                    throw FakeError(QStringLiteral("APPLICATION_FORBIDDEN"), QStringLiteral("没有权限进行此操作"), 403);
                Record &record = records[id];
                // The key's presence decides, not its value: even 0 selects the certification
                // form, while a missing or null key goes to saveProfile().
                const bool certificationForm = hasKey(r.body, "avatar_annex_id");
                if (!certificationForm)
                    return saveProfile(app, record, r.body);
                if (jsonInt(jsonField(r.body, "version")) != app.version)
                    throw FakeError(QStringLiteral("VERSION_CONFLICT"), QStringLiteral("资料已更新，请刷新后重试"), 409);
                // While a review is running the whole certification form is locked, unlike the
                // profile form, which locks only the name.
                if (record.state == QLatin1String("pending"))
                    throw FakeError(QStringLiteral("CERTIFICATION_PENDING"), QStringLiteral("审核期间不能修改"), 409);
                const QString name = jsonText(jsonField(r.body, "name")).trimmed();
                if (name.size() < 2 || name.size() > 30)
                    throw FakeError(QStringLiteral("APPLICATION_NAME_INVALID"), QStringLiteral("名称需为 2 到 30 个字"),
                                    400);
                const bool held = app.certified;
                // A certified application can be changed here only by its owner, and only with
                // recertify set to 1. An admin gets 403 either way.
                if (certificationForm && held &&
                    (jsonInt(jsonField(r.body, "recertify")) != 1 || role != QLatin1String("owner")))
                    throw FakeError(QStringLiteral("CERTIFICATION_LOCKED"), QStringLiteral("认证资料已锁定"), 403);
                if (certificationForm) {
                    const std::int64_t avatar = jsonInt(jsonField(r.body, "avatar_annex_id"));
                    // An avatar passes if it is 0, the one already on record, or a known annex.
                    if (avatar > 0 && avatar != record.avatarAnnex && !annexes.count(avatar))
                        throw FakeError(QStringLiteral("ANNEX_NOT_FOUND"), QStringLiteral("头像不存在"), 400);
                    if (hasKey(r.body, "city_id")) {
                        const std::int64_t city = jsonInt(jsonField(r.body, "city_id"));
                        // Only cities in the list can be chosen, so with an empty list any city
                        // sent is refused.
                        if (std::none_of(cities.begin(), cities.end(),
                                         [city](const Json &c) { return jsonInt(jsonField(c, "id")) == city; }))
                            throw FakeError(QStringLiteral("CITY_NOT_OPEN"), QStringLiteral("该城市暂未开放"), 400);
                        record.draftCityId = city;
                    }
                    if (hasKey(r.body, "license_annex_id")) {
                        const auto license = annexes.find(jsonInt(jsonField(r.body, "license_annex_id")));
                        // Only the owner may hand in a licence; an admin can save the form without
                        // one.
                        if (role != QLatin1String("owner") || license == annexes.end())
                            throw FakeError(QStringLiteral("LICENSE_INVALID"), QStringLiteral("营业执照无效"), 400);
                        // The bytes are copied into the record, which is where the licence
                        // operation reads them.
                        record.license = license->second;
                    }
                    record.avatarAnnex = avatar;
                    // Raised by each certification save, so a licence address made for an earlier
                    // draft stops working.
                    ++record.draftRevision;
                } else {
                    app.description = jsonText(jsonField(r.body, "description"));
                    if (jsonField(r.body, "menu").is_array())
                        app.menu = jsonField(r.body, "menu");
                }
                // For a certified application the new name waits as a draft and the live name and
                // avatar stay. Otherwise both are replaced at once.
                if (held) {
                    record.draftName = name;
                    record.recertification = true;
                    record.reviewState = QStringLiteral("draft");
                } else {
                    app.name = name;
                    if (certificationForm && record.avatarAnnex > 0 && annexes.count(record.avatarAnnex))
                        app.avatar = avatarAddressOf(record.avatarAnnex);
                }
                // Editing after a rejection puts a first application back to "unverified". A
                // certified one keeps the rejected state until it is submitted again.
                if (record.state == QLatin1String("rejected") && !held)
                    record.state = QStringLiteral("unverified");
                app.certificationState = record.state;
                ++app.version;
                // Read after the version was raised, so the answer holds the number the next save
                // or submit has to send.
                return recordFields(id, user);
            });
        },
        true);

    service.on(
        certificationOp("submit"),
        [this, once](const FakeRequest &r) {
            return once(r, [this, &r] {
                const std::int64_t id = jsonInt(jsonField(r.body, "id"));
                FakeApplications &apps = FakeApplications::of(m_service);
                const auto found = apps.applications.find(id);
                const std::int64_t user = certificationCaller(r);
                if (found == apps.applications.end() || !found->second.members.count(user))
                    throw FakeError(QStringLiteral("APPLICATION_NOT_FOUND"), QStringLiteral("应用号不存在"), 404);
                const QString role = found->second.members[user];
                const bool held = found->second.certified;
                // The owner may always submit; an admin only while the application has never been
                // certified, as held is false then.
                if (role != QLatin1String("owner") && (held || role != QLatin1String("admin")))
                    throw FakeError(QStringLiteral("APPLICATION_FORBIDDEN"), QStringLiteral("没有权限进行此操作"), 403);
                Record &record = records[id];
                if (jsonInt(jsonField(r.body, "version")) != found->second.version)
                    throw FakeError(QStringLiteral("VERSION_CONFLICT"), QStringLiteral("资料已更新，请刷新后重试"), 409);
                // A save may leave materials out, so completeness is tested here: avatar, licence
                // and city must all be on record.
                if (record.avatarAnnex < 1 || record.license.isEmpty() || record.draftCityId < 1)
                    throw FakeError(QStringLiteral("CERTIFICATION_INCOMPLETE"), QStringLiteral("认证资料不完整"), 400);
                record.state = QStringLiteral("pending");
                // The review state is used for recertification only; a first application is
                // described by its state alone.
                record.reviewState = held ? QStringLiteral("submitted") : QString();
                found->second.certificationState = record.state;
                // Forms opened before the submission now carry an old version and are refused.
                ++found->second.version;
                return recordFields(id, user);
            });
        },
        true);

    service.on(
        certificationOp("license"),
        [this](const FakeRequest &r) {
            const std::int64_t id = jsonInt(jsonField(r.query, "id"));
            const auto record = records.find(id);
            const FakeApplications &apps = FakeApplications::of(m_service);
            const auto app = apps.applications.find(id);
            // No record, no application, not a member and no licence all give the same 404, so an
            // outsider cannot tell them apart.
            if (record == records.end() || app == apps.applications.end() ||
                app->second.members.find(certificationCaller(r)) == app->second.members.end() ||
                record->second.license.isEmpty())
                throw FakeError(QStringLiteral("LICENSE_NOT_FOUND"), QStringLiteral("营业执照不存在"), 404);
            // The version here is the draft revision and not the application's version. For the
            // demo property office, whose revision is set to 2, a request must say 2.
            if (jsonInt(jsonField(r.query, "version")) != record->second.draftRevision)
                throw FakeError(QStringLiteral("VERSION_CONFLICT"), QStringLiteral("资料已更新，请刷新后重试"), 409);
            // The image travels as base64 text because the answer is JSON.
            return Json{{"content", record->second.license.toBase64().toStdString()}};
        },
        true);

    service.on(
        certificationOp("invitation"),
        [this](const FakeRequest &r) {
            const std::int64_t id = jsonInt(jsonField(r.query, "id"));
            const std::int64_t user = certificationCaller(r);
            const FakeApplications &apps = FakeApplications::of(m_service);
            for (const FakeApplications::Invitation &i : apps.invitations) {
                // An invitation is shown only to the user it is addressed to. For anyone else the
                // loop runs out and the answer is an empty object.
                if (i.id != id || i.user != user)
                    continue;
                const auto app = apps.applications.find(i.application);
                const auto expiry = invitationExpiry.find(i.id);
                const bool pending = i.state == QLatin1String("pending");
                const FakeApplications::Application none;
                const FakeApplications::Application &a = app == apps.applications.end() ? none : app->second;
                // An expiry of 0 means that none was stored for this invitation.
                return Json{{"id", i.id},
                            {"version", i.version},
                            {"name", a.name.toStdString()},
                            {"avatar", a.avatar.toStdString()},
                            {"public_id", a.publicId.toStdString()},
                            {"role", i.role.toStdString()},
                            {"state", i.state.toStdString()},
                            {"expires_at", expiry == invitationExpiry.end() ? 0 : expiry->second},
                            {"can_respond", pending}};
            }
            return Json::object();
        },
        true);
}

// Fills the stores with sample data. It writes fixed ids into maps that the handlers also use, so
// it replaces the city list and the records of the two applications it names.
void FakeCertification::installDemo(std::int64_t user)
{
    // The last city has no province title or code, unlike the others, so clients also meet an
    // entry without a province.
    cities = Json::array({Json{{"id", kShanghaiCity}, {"title", "上海市"}, {"province_title", "上海市"},
                               {"province_code", "31"}},
                          Json{{"id", kHangzhouCity}, {"title", "杭州市"}, {"province_title", "浙江省"},
                               {"province_code", "33"}},
                          Json{{"id", 3302}, {"title", "宁波市"}, {"province_title", "浙江省"}, {"province_code", "33"}},
                          Json{{"id", 4401}, {"title", "广州市"}, {"province_title", "广东省"}, {"province_code", "44"}},
                          Json{{"id", 4403}, {"title", "深圳市"}, {"province_title", "广东省"}, {"province_code", "44"}},
                          Json{{"id", 9901}, {"title", "雄安新区"}}});
    FakeApplications &apps = FakeApplications::of(m_service);
    const std::int64_t now = m_service.clock().nowSeconds();
    // The certified property office: materials on file, certified in Hangzhou.
    Record &property = records[kPropertyApplication];
    property.state = QStringLiteral("approved");
    property.license = demoLicensePng();
    // The avatar reuses the licence picture. The id is noted first and used up on the next line,
    // so both lines mean the same annex.
    property.avatarAnnex = m_nextAnnex;
    annexes[m_nextAnnex++] = property.license;
    property.draftRevision = 2;
    // Forty days ago, which is 3,456,000 seconds before the service's present time.
    property.certifiedAt = now - 40 * 86'400;
    // Certified and draft city agree, as they do right after an approval.
    property.cityId = property.draftCityId = kHangzhouCity;
    records[kHandmadeApplication] = Record{};
    // A second team invitation, the one the demo's "服务邀请" notice opens.
    FakeApplications::Application &shop = apps.applications[kCornerShopApplication];
    shop.id = kCornerShopApplication;
    shop.publicId = FakeApplications::publicIdOf(kCornerShopApplication);
    shop.name = QStringLiteral("栖木便民店");
    shop.description = QStringLiteral("日用百货与生鲜，小区内一小时送达。");
    // The shop belongs to another user, so the demo user is a guest who is invited as admin.
    shop.members[10004] = QStringLiteral("owner");
    apps.invitations.push_back(
        FakeApplications::Invitation{kCornerShopInvitation, 1, kCornerShopApplication, user, QStringLiteral("admin")});
    // Seven and three days ahead, or 604,800 and 259,200 seconds. The second line only sets a
    // time: the repair invitation itself is not added here.
    invitationExpiry[kCornerShopInvitation] = now + 7 * 86'400;
    invitationExpiry[kRepairInvitation] = now + 3 * 86'400;
}

// Creating the add-on binds everything. It has to come after the handlers that provide manage, or
// base would be empty.
void registerCertificationHandlers(FakeService &service)
{
    FakeCertification::of(service);
}

} // namespace velmora::fake
