#pragma once

// Withdrawing the privacy consent: end the call, sign out, decline, in that order.

#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora::privacy_center {

struct WithdrawSteps {
    std::function<QCoro::Task<>()> endCall;  // may be empty: no call controller
    std::function<QCoro::Task<>()> signOut;
    std::function<QCoro::Task<>()> decline;
};

// Failures of ending the call and of signing out never stop the withdrawal (the sign-out
// always ends the local session); a failure of declining reaches the caller.
QCoro::Task<> withdraw(WithdrawSteps steps);

} // namespace velmora::privacy_center
