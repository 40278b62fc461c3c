#pragma once

// A demo user of an in-process fake service with its community and wallets loaded (hejiale
// 10004 by default), and a container over it with scripted prompts and navigator and one
// secure store that outlives the pages (so a page opened again finds what an earlier one stored).

#include "handlers_community.h"
#include "handlers_errand.h"
#include "support/demo_rig.h"

namespace velmora::test {

struct CommunityRig : DemoRig {
    explicit CommunityRig(qint64 user = 10004)
        : DemoRig(user, QStringLiteral("何家乐"), QStringLiteral("hejiale"), {fake::loadErrandData, fake::loadCommunityData})
    {
    }

    fake::FakeCommunity &community() { return fake::FakeCommunity::of(service); }
    int calls(const char *action) const { return DemoRig::calls(operation(action)); }
    // The last request of the action (an empty one when none came).
    fake::FakeRequest last(const char *action) const
    {
        const fake::FakeRequest *found = DemoRig::last(operation(action));
        return found ? *found : fake::FakeRequest{};
    }

private:
    static QString operation(const char *action)
    {
        return QStringLiteral("user@qel_community_user_") + QLatin1String(action);
    }
};

} // namespace velmora::test
