#pragma once

#include <QString>
#include <optional>

namespace velmora {

// A currency of the errand and wallet service; amounts are shown with its symbol.
struct ErrandCurrency {
    QString code;
    QString name;
    std::optional<QString> symbol;

    bool operator==(const ErrandCurrency &) const = default;
};

} // namespace velmora
