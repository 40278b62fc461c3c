#pragma once

#include "core/json/json.h"

#include <QString>
#include <optional>

namespace velmora {

// A currency of the errand and wallet service; amounts are shown with its symbol.
struct ErrandCurrency {
    QString code;
    QString name; // the currency's title
    // Always set by the reader (possibly ""); none only for currencies made in code that
    // leave the symbol to `formatAmount`'s defaults.
    std::optional<QString> symbol;

    // Reads "code", "title" and "symbol" leniently (defined with the errand models).
    static ErrandCurrency fromJson(const Json &map);
    bool operator==(const ErrandCurrency &) const = default;
};

} // namespace velmora
