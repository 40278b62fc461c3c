#pragma once

// Runs a request on its own and keeps how it ended, so a test can look while it waits.
#include "core/json/json.h"
#include "realtime/realtime_exception.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora::test {

struct RequestOutcome {
    bool done = false;
    Json value;
    std::optional<QString> error; // the RealtimeException's text
};

inline std::shared_ptr<RequestOutcome> track(QCoro::Task<Json> task)
{
    auto outcome = std::make_shared<RequestOutcome>();
    [](std::shared_ptr<RequestOutcome> o, QCoro::Task<Json> t) -> QCoro::Task<> {
        try {
            o->value = co_await std::move(t);
        } catch (const RealtimeException &e) {
            o->error = e.toString();
        }
        o->done = true;
    }(outcome, std::move(task));
    return outcome;
}

} // namespace velmora::test
