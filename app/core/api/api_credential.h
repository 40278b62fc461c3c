#pragma once

#include "core/json/json.h"

#include <QString>
#include <optional>

namespace velmora {

// The installation's client credential issued by the bootstrap.
struct ApiCredential {
    static constexpr const char *kStoreKey = "api_credential_v3";
    // Matched against the whole text (case-insensitively).
    static constexpr const char *uuidPattern =
        "[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

    QString uuid;
    QString clientKey;
    qint64 expiresAt = 0; // Unix seconds; 0 when the record gives none

    static bool isUuid(const QString &uuid);
    // Both the uuid and the client key have their required forms.
    bool isWellFormed() const;

    // The stored form: {"uuid","client_key","expires_at"} in that order.
    QString toStoredText() const;
    // None when the text is not a JSON object.
    static std::optional<ApiCredential> fromStoredText(const QString &text);
};

} // namespace velmora
