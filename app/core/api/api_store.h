#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

// What the service client needs of the secure key-value store: text values under text
// keys. The platform secure store plugs in behind this.
class ApiStore {
public:
    virtual ~ApiStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace velmora
