#pragma once

// An application's team and integration in the fake service, over the applications of
// FakeApplications: "manage", "members", "invite", "member", the change of owner ("transfer",
// "transfer_apply", "transfer_nominate", "transfer_confirm", "transfer_cancel",
// "transfer_inspect", "transfer_scan") and the developer settings ("integration",
// "integration_save", "apps", "app_save", "app_state") and the followers with their tags ("fans",
// "fan_tag", "fan_tag_rename", "fan_tag_delete", "fan_tag_assign"). Every command checks the
// caller's role
// (403 "APPLICATION_FORBIDDEN"): the team and the developer settings need an owner or admin,
// the change of owner the owner.
//
//   FakeApplicationTeam &team = FakeApplicationTeam::of(service);
//   team.installDemo(10001);                 // 栖木花园物业's team, invitation and service app
//   team.scanAsOwner(kPropertyApplication);  // the owner's scan of the shown code
//   team.scanAsSuccessor(kPropertyApplication);
//   team.expire(kPropertyApplication);

#include "core/json/json.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace velmora::fake {

class FakeService;

class FakeApplicationTeam : public QObject {
    Q_OBJECT
public:
    static FakeApplicationTeam &of(FakeService &service);

    struct Transfer {
        QString state; // owner_scan, nominate, successor_scan, ready, expired, done, cancelled
        std::int64_t version = 0;
        QString challenge;
        QString secret;
        std::int64_t successor = 0;
    };
    struct Integration {
        std::int64_t version = 1;
        QStringList allowlist;
        QString callbackUrl;
        bool callbackEnabled = false;
        QString appSecret;      // the live one, never answered again
        QString callbackSecret; // the same
        Json events = Json::array();
    };

    struct Fan {
        std::int64_t follow = 0; // the follow relation's id
        QString name;
        std::int64_t followedAt = 0;
        QString referrer;
        std::vector<std::int64_t> tags;
    };
    struct FanTag {
        std::int64_t id = 0;
        QString name;
        std::int64_t version = 1;
    };
    struct Fans {
        std::vector<Fan> list; // newest follow first
        std::vector<FanTag> tags;
    };

    std::map<std::int64_t, Transfer> transfers;
    // By application; an application's 45 followers and two tags are made when first asked.
    std::map<std::int64_t, Fans> fans;
    std::map<std::int64_t, Integration> integrations;
    std::map<std::int64_t, std::vector<Json>> serviceApps;
    int appLimit = 20;

    // The demo: 栖木花园物业 run by `owner`, 周一鸣 its editor, 孙晓雯 invited as admin, one
    // service app.
    void installDemo(std::int64_t owner);
    // Test controls: the owner's and the successor's scans of the code shown, and the lapse.
    bool scanAsOwner(std::int64_t application);
    bool scanAsSuccessor(std::int64_t application);
    void expire(std::int64_t application);

    Fans &fansOf(std::int64_t application);

private:
    explicit FakeApplicationTeam(FakeService &service);
    FakeService &m_service;
    std::map<QString, Json> m_answers; // request_key -> the answer given
    std::int64_t m_nextInvitation = 8001;
    std::int64_t m_nextTag = 70;
};

void registerApplicationTeamHandlers(FakeService &service);

} // namespace velmora::fake
