#pragma once

// What the fake's applications do beyond the directory: annex uploads ("avatar_upload",
// "license_upload", "license_cancel"), creating an application ("create"), its certification
// ("manage" keys, "save", "submit", "license", the platform's review), the editor's "save" of
// the name, description and service menu, and reading a team invitation ("invitation").
//
//   FakeCertification &c = FakeCertification::of(service);
//   c.installDemo(10001);                 // cities, 林晓手作's materials, a second invitation
//   c.failAtChunk = 3;                    // the third chunk of the next upload answers 503
//   c.review(501, false, "执照模糊");       // the platform rejects a submission
//   c.annexes[id]                          // the joined bytes of a finished upload

#include "core/json/json.h"
#include "handlers_applications.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

namespace velmora::fake {

class FakeService;

inline constexpr std::int64_t kCornerShopApplication = 505; // 栖木便民店, invites linxiao as admin
inline constexpr std::int64_t kCornerShopInvitation = 15;   // the demo notice's invitation
inline constexpr std::int64_t kShanghaiCity = 3101;         // a municipality
inline constexpr std::int64_t kHangzhouCity = 3301;

class FakeCertification : public QObject {
    Q_OBJECT
public:
    static FakeCertification &of(FakeService &service);

    struct Record {
        QString draftName; // empty: the application's name
        std::int64_t avatarAnnex = 0;
        QByteArray license;
        std::int64_t draftRevision = 0;
        QString state = QStringLiteral("unverified");
        QString reason;
        std::int64_t certifiedAt = 0;
        bool recertification = false;
        QString reviewState;
        std::int64_t cityId = 0;
        std::int64_t draftCityId = 0;
    };
    struct Upload {
        QString operation;
        QString name;
        std::int64_t size = 0;
        QString sha256;
        QByteArray bytes;
        std::int64_t received = 0;
        int chunks = 0;
        bool skipped = false;
    };

    std::map<std::int64_t, Record> records;    // by application id
    std::map<QString, Upload> uploads;         // by upload id, while unfinished
    std::map<std::int64_t, QByteArray> annexes; // finished uploads
    Json cities = Json::array();
    std::map<std::int64_t, std::int64_t> invitationExpiry; // invitation id -> Unix seconds

    // Scripts for the next upload; each fires once.
    int failAtChunk = 0;           // this chunk (1-based) answers HTTP 503
    std::int64_t overlapBytes = 0; // the next answer asks for this much of the chunk again
    std::int64_t skipBytes = 0;    // the next answer skips this far past the chunk
    bool stallNext = false;        // the next answer repeats the chunk's offset
    bool wholeWithoutAnnex = false; // the finishing answer gives the size, not the annex
    bool cancelFails = false;      // the next cancel answers HTTP 500
    // Records
    QList<std::pair<QString, QString>> cancels; // (operation, upload id)
    int creates = 0;                             // applications made by "create"

    // The certification keys of an application's management record for the user.
    Json recordFields(std::int64_t application, std::int64_t user) const;
    // The platform's review of a pending submission.
    void review(std::int64_t application, bool approve, const QString &reason = {});
    void installDemo(std::int64_t user);
    // One chunk of an annex upload on the operation, checked and placed (the scripts above
    // apply); its answer names the next offset or the finished annex. Other services' uploads
    // (the shop's covers) go through here too.
    Json chunk(const QString &operation, const Json &body, std::int64_t limit);
    // Records and drops the upload named in the body.
    Json cancelUpload(const QString &operation, const Json &body);

private:
    explicit FakeCertification(FakeService &service);
    // An uploaded avatar served back over plain http, as the application's "avatar" address.
    QString avatarAddressOf(std::int64_t annex);
    // The editor's "save" {name, description, menu, id, version}: applied at once, except a
    // certified name, which waits in the recertification draft.
    Json saveProfile(FakeApplications::Application &app, Record &record, const Json &body);
    std::int64_t annexFor(const QString &uploadId, const Upload &upload);
    FakeService &m_service;
    std::map<QString, Json> m_answers; // request_key -> the answer given
    std::int64_t m_nextAnnex = 9001;
    std::int64_t m_nextApplication = 601;
};

void registerCertificationHandlers(FakeService &service);

} // namespace velmora::fake
