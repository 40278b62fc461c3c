#pragma once

// What the shop screens share beyond their rules: the text prompt, the failure texts and the
// question an order action asks before its command goes out.

#include "core/json/json.h"
#include "data/service_shop_repository.h"

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

struct ShopTextOptions {
    int maxLength = 200;
    bool required = true;
    QString value;
};

// One text field under the title; the trimmed text, or none when cancelled. A required
// prompt answered blank asks again with "请填写内容" under the field.
QCoro::Task<std::optional<QString>> promptShopText(ViewContext context, QString title, ShopTextOptions options = {});

// An ApiException's own message (when it has one), else the screen's fallback.
QString shopErrorText(const std::exception_ptr &error, const QString &fallback);
// The same as a snack bar while the screen is still shown.
void showShopFailure(const ViewContext &context, const std::exception_ptr &error, const QString &fallback);

// A tap on an order card's action: the refund actions ask for their text, Edit note for the
// note, and "pay" (which spends money) shows the amount and asks first; none when the user
// cancels, so nothing is sent.
QCoro::Task<std::optional<ShopCommand>> askOrderCommand(ViewContext context, Json order, QString action);

} // namespace velmora
