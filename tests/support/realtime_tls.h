#pragma once

// A realtime connector that trusts the fake service's test authority (tests and benches).

#include "fake_tls.h"
#include "realtime/realtime_link.h"

#include <QSslConfiguration>
#include <memory>

namespace velmora::test {

// Timers run on `clock` (the system clock when null).
inline RealtimeConnector testTlsConnector(Clock *clock = nullptr)
{
    auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
    return [clock, ssl](QUrl uri, RealtimeHeaders headers) {
        return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{clock, ssl});
    };
}

} // namespace velmora::test
