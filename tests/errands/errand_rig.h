#pragma once

// The demo's errands on an in-process fake service, a container signed in as one of its users
// (linxiao 10001 by default) with scripted prompts and navigator, and file opens recorded.

#include "fake_auth.h"
#include "handlers_errand.h"
#include "state/errand.h"
#include "support/demo_rig.h"

namespace velmora::test {

struct ErrandRig : DemoRig {
    explicit ErrandRig(qint64 userId = 10001)
        : DemoRig(userId, QStringLiteral("用户"), QStringLiteral("user"), {fake::loadErrandData, fake::loadAuthData})
    {
    }

    fake::FakeErrands &errands() { return fake::FakeErrands::of(service); }
    int calls(const char *action) const { return DemoRig::calls(operation(action)); }
    const fake::FakeRequest *last(const char *action) const { return DemoRig::last(operation(action)); }

private:
    static QString operation(const char *action) { return QStringLiteral("user@qel_errand_user_") + QLatin1String(action); }
};

} // namespace velmora::test
