#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChannelMessenger;

// Phone calls through the desktop's handler of "tel:" links.
class Dialer {
public:
    Dialer() = delete;

    // Whether this computer can place a call.
    static QCoro::Task<bool> canDial(ChannelMessenger *messenger = nullptr);
    // Places the call; false when the number is not an optional "+" and 3 to 20 digits 0-9,
    // or the system refused.
    static QCoro::Task<bool> dial(QString number, ChannelMessenger *messenger = nullptr);
    static bool isNumber(const QString &number);
};

} // namespace velmora
