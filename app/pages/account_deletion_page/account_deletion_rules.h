#pragma once

// What the account deletion page says about a deletion status.

#include "core/json/json.h"

#include <QString>
#include <optional>

namespace velmora::account_deletion {

// "processing_days" read leniently (a text of digits counts); none when absent or below 1.
std::optional<qint64> processingDays(const Json &status);
QString processingText(const Json &status);
bool isPending(const Json &status);
// "注销申请已提交，编号 " and the request id.
QString referenceText(const Json &status);
// "预计最晚完成时间：" and the local deadline.
QString deadlineText(const Json &status);
QString reply(const Json &status);

} // namespace velmora::account_deletion
