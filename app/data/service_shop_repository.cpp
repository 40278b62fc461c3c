/*
 * Sends the service shop's requests and reads the data around them: redeem codes, product lists,
 * fulfilment modes and order counts. Reads, commands and cover uploads all get their operation
 * name from shopOperation and go through the shared client. The remaining functions keep no state
 * and work only on their arguments, so they need no request.
 */
#include "data/service_shop_repository.h"

#include "core/api/api_client.h"
#include "core/api/random.h"
#include "data/chunked_annex.h"

#include <QRegularExpression>

namespace velmora {

namespace {

QString shopOperation(const QString &action)
{
    return QStringLiteral("user@qel_service_store_user_") + action;
}

} // namespace

// The parameters are taken by value so that they live in the coroutine and stay valid while the
// call is suspended.
QCoro::Task<Json> ServiceShopRepository::get(QString action, Json query) const
{
    co_return co_await m_client->call(shopOperation(action), QStringLiteral("GET"), std::move(query));
}

QCoro::Task<Json> ServiceShopRepository::run(ShopCommand command) const
{
    co_return co_await m_client->call(shopOperation(command.action()), QStringLiteral("POST"), Json::object(),
                                      command.body());
}

QCoro::Task<std::int64_t> ServiceShopRepository::uploadCover(QByteArray bytes, QString name,
                                                            std::function<bool()> stopped) const
{
    AnnexUpload upload;
    upload.operation = shopOperation(QStringLiteral("cover_upload"));
    // Chunks and cancel share one operation name, so both must stay in step if it changes.
    upload.cancelOperation = upload.operation;
    // Each call makes a new id, so uploading the same picture twice gives two separate uploads.
    upload.uploadId = QStringLiteral("s") + newRequestKey();
    upload.name = std::move(name);
    // The limit is 2 * 1024 * 1024 = 2'097'152 bytes, which the message below states as 2 MB;
    // change both together.
    upload.largestBytes = kCoverBytes;
    upload.tooLargeCode = QStringLiteral("SERVICE_SHOP_COVER");
    upload.tooLargeMessage = QStringLiteral("图片不能超过 2 MB");
    upload.stopped = std::move(stopped);
    co_return co_await uploadChunked(m_client, std::move(bytes), std::move(upload));
}

bool ShopRedeemCode::isCode(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[23456789ABCDEFGHJKLMNPQRSTUVWXYZ]{8}$"));
    return pattern.match(text).hasMatch();
}

std::optional<ShopRedeemCode> ShopRedeemCode::parseScan(const QString &text, const QUrl &serverUrl)
{
    if (text.size() > 512)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    // A missing port counts as 443 on both sides. For a server without a port, a link with ":443"
    // passes here but is refused by the explicit port check below.
    if (serverUrl.scheme().toLower() != QLatin1String("https") ||
        url.host().toLower() != serverUrl.host().toLower() || url.port(443) != serverUrl.port(443))
        return std::nullopt;
    if (!url.userInfo().isEmpty() || text.section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@')))
        return std::nullopt;
    // An explicit port only where the server's own address names it.
    if (url.port() != -1 && url.port() != serverUrl.port())
        return std::nullopt;
    // hasQuery is also true for a bare "?", so even an empty query is refused.
    if (url.path(QUrl::FullyEncoded) != QLatin1String("/qel_service_store/redeem/scan") || url.hasQuery())
        return std::nullopt;
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (!url.hasFragment() || !isCode(fragment))
        return std::nullopt;
    return ShopRedeemCode{fragment};
}

std::vector<Json> filterShopProducts(const std::vector<Json> &products, const QString &filter, std::int64_t category,
                                     const QString &query)
{
    // An empty needle is contained in every title, so a blank query filters nothing out.
    const QString needle = query.trimmed().toLower();
    std::vector<Json> out;
    for (const Json &product : products) {
        if (category != 0 && jsonInt(jsonField(product, "category_id")) != category)
            continue;
        if (!jsonText(jsonField(product, "title")).toLower().contains(needle))
            continue;
        // The value stays true for an unknown filter key. "empty" means a stock of exactly 0,
        // while "low" follows the record's own low_stock flag, with no threshold applied here.
        bool passes = true;
        if (filter == QLatin1String("on"))
            passes = jsonInt(jsonField(product, "status")) == 1;
        else if (filter == QLatin1String("off"))
            passes = jsonInt(jsonField(product, "status")) == 0;
        else if (filter == QLatin1String("empty"))
            passes = jsonInt(jsonField(product, "stock")) == 0;
        else if (filter == QLatin1String("low"))
            passes = jsonField(product, "low_stock") == Json(true);
        if (passes)
            out.push_back(product);
    }
    return out;
}

QStringList modesOf(const Json &shop)
{
    QStringList modes;
    const Json &list = jsonField(shop, "modes");
    if (list.is_array()) {
        for (const Json &mode : list) {
            if (!mode.is_string())
                continue;
            const QString text = QString::fromStdString(mode.get<std::string>());
            // Unknown modes are dropped and repeats are kept: ["instore", "other", "delivery"]
            // gives instore, delivery.
            if (text == QLatin1String("delivery") || text == QLatin1String("instore"))
                modes << text;
        }
    }
    if (modes.isEmpty())
        modes << QStringLiteral("delivery");
    return modes;
}

// Expects the counts object itself, not the answer around it; anything else gives an empty map.
// The result is ordered by key, not as the answer listed them.
std::map<QString, std::int64_t> parseOrderCounts(const Json &value)
{
    std::map<QString, std::int64_t> counts;
    if (!value.is_object())
        return counts;
    for (auto it = value.begin(); it != value.end(); ++it)
        counts[QString::fromStdString(it.key())] = jsonInt(it.value());
    return counts;
}

} // namespace velmora
