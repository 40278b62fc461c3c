#pragma once

// "到店核销": the order of a scanned redeem code, and its confirmation by the shop.

#include "core/json/json.h"
#include "ui/page_state.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ShopRedeemPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    // order_no · total, then the contact, then one line per item.
    Q_PROPERTY(QStringList lines READ lines NOTIFY changed)
    Q_PROPERTY(bool completed READ completed NOTIFY changed)
public:
    explicit ShopRedeemPageState(QObject *parent = nullptr);
    explicit ShopRedeemPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString code() const { return m_code; }
    // The code of the page; the first one set starts the load.
    void setCode(const QString &code);
    bool loading() const { return m_loading; }
    bool verifying() const { return m_verifying; }
    QString errorText() const;
    bool hasInfo() const { return m_info.has_value(); }
    QString heading() const;
    QStringList lines() const;
    bool completed() const;

    Q_INVOKABLE void verify();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> doVerify();

    QString m_code;
    std::optional<Json> m_info;
    std::exception_ptr m_error;
    bool m_loading = true;
    bool m_verifying = false;
};

} // namespace velmora
