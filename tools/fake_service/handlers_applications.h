#pragma once

// The applications of the fake service: one model of applications, their teams, who follows
// what and the team invitations, behind "user@qel_service_user_" + "bootstrap", "list",
// "follow", "respond", "detail" (the public record), "manage" (the record by the caller's role),
// "dashboard" and "leave"; the community's "tip_wallet" and the shops' "status" of an
// application. Every follow change queues a newer directory snapshot, which carries the
// follower's "applications" directory; its version is the answer's "sync_version".
//
//   FakeApplications &apps = FakeApplications::of(service);
//   apps.installDemo(10001);            // linxiao's applications, follows and invitation
//   apps.forbidNext = 1;                // the next command is refused with 403
//   apps.refuse << FakeError("API_X", "", 400);  // the next command is refused so
//   apps.enabled = false;               // the directory says the feature is off
//   service.faults().cutAnswerOf = "user@qel_service_user_follow";  // applied, answer lost

#include "core/json/json.h"
#include "fake_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace velmora::fake {

class FakeService;

inline constexpr std::int64_t kFlowerShopApplication = 31;     // 栖木花店, the consult room's
inline constexpr const char *kFlowerShopPublicId = "a0123456789abcdef0123";
inline constexpr std::int64_t kCornerCafeApplication = 32;      // 街角咖啡
inline constexpr std::int64_t kHandmadeApplication = 501;       // 林晓手作, owned by linxiao
inline constexpr std::int64_t kPropertyApplication = 502;       // 栖木花园物业, certified
inline constexpr std::int64_t kLibraryApplication = 503;        // 社区图书角, linxiao is admin
inline constexpr std::int64_t kRepairApplication = 504;         // 邻里维修, invites linxiao
inline constexpr std::int64_t kRepairInvitation = 7001;

class FakeApplications : public QObject {
    Q_OBJECT
public:
    static FakeApplications &of(FakeService &service);

    struct Application {
        std::int64_t id = 0;
        // Every management change moves it (team, profile, certification); a command naming
        // another is stale.
        std::int64_t version = 1;
        QString publicId;
        QString name;
        QString description;
        QString avatar;
        QString state = QStringLiteral("active");
        bool certified = false;
        QString certificationState = QStringLiteral("unverified");
        Json menu = Json::array();
        std::map<std::int64_t, QString> members; // user -> role
        bool available = true;
        std::int64_t certifiedAt = 0;
        std::int64_t avatarAnnexId = 0;
        bool hasLicense = false;
        // The dashboard's counts and recent posts [{id, title, created_at, state}].
        std::int64_t followers = 0, published = 0, pending = 0, rejected = 0;
        Json recent = Json::array();
        QString tipAmount; // the tip wallet's amount; empty: tips hidden
        bool shopOpen = false;
    };
    struct Invitation {
        std::int64_t id = 0;
        std::int64_t version = 1;
        std::int64_t application = 0;
        std::int64_t user = 0;
        QString role;
        QString state = QStringLiteral("pending"); // accepted, declined
    };

    std::map<std::int64_t, Application> applications;
    std::map<std::int64_t, std::vector<std::int64_t>> following; // user -> application ids, in order
    std::map<std::int64_t, bool> verified;                        // users with a directory
    std::vector<Invitation> invitations;

    // Controls
    bool enabled = true;
    // The bootstrap's "can_create".
    bool canCreate = true;
    int forbidNext = 0; // the next commands are refused with 403 "APPLICATION_FORBIDDEN"
    // The next commands are refused with these errors, in order.
    QList<FakeError> refuse;
    // A "follow" answer says "following" without the application.
    bool omitApplication = false;
    // "tip_wallet" answers API_ENDPOINT_UNAVAILABLE (the platform offers no tipping).
    bool tipsUnavailable = false;
    // Records: command bodies as received.
    QList<Json> commands;

    // The public id the fake gives an application id: "a" + 20 hex digits.
    static QString publicIdOf(std::int64_t id);
    // The user's directory as snapshots carry it.
    Json directoryOf(std::int64_t user) const;
    // linxiao's (or any user's) demo: two owned applications, one as admin, 23 followed, one
    // invitation.
    void installDemo(std::int64_t user);

private:
    explicit FakeApplications(FakeService &service);
    Json followedItem(const Application &app) const;
    Json publicRecord(const Application &app, std::int64_t user) const;
    Json manageRecord(const Application &app, std::int64_t user) const;
    void addDemoPosts();
    FakeService &m_service;
    std::map<QString, Json> m_answers; // request_key -> the answer given
    bool m_demoPosts = false;
};

void registerApplicationHandlers(FakeService &service);

} // namespace velmora::fake
