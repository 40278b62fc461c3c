/*
 * Checks, writes and reads the stored form of a client credential. Reading and checking are
 * separate steps: fromStoredText takes the fields as it finds them, so a parsed record still has
 * to pass isWellFormed before its uuid and key have the required forms.
 */
#include "core/api/api_credential.h"

#include "core/api/api_crypto.h"

#include <QRegularExpression>

namespace velmora {

bool ApiCredential::isUuid(const QString &uuid)
{
    // Anchored as a whole: "$" alone would let a trailing newline through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromLatin1(uuidPattern)),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(uuid).hasMatch();
}

bool ApiCredential::isWellFormed() const
{
    return isUuid(uuid) && ApiCrypto::isClientKey(clientKey);
}

QString ApiCredential::toStoredText() const
{
    Json j = Json::object();
    j["uuid"] = uuid.toStdString();
    j["client_key"] = clientKey.toStdString();
    j["expires_at"] = expiresAt;
    return compactJsonText(j);
}

std::optional<ApiCredential> ApiCredential::fromStoredText(const QString &text)
{
    const Json j = parseJson(text);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    ApiCredential c;
    c.uuid = jsonText(jsonField(j, "uuid"));
    c.clientKey = jsonText(jsonField(j, "client_key"));
    const Json &exp = jsonField(j, "expires_at");
    // A missing, quoted or fractional expiry becomes 0, the value that stands for no expiry given.
    c.expiresAt = exp.is_number_integer() ? exp.get<qint64>() : 0;
    return c;
}

} // namespace velmora
