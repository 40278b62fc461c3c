#pragma once

// The orders pane: a shop's orders by tab with counts and a search (manage mode, with an
// application id), or the signed-in customer's own orders (no id). Only the latest load may
// change the pane; order commands run one at a time and reload the first page.

#include "core/json/json.h"
#include "pages/shop/shop_rules.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <exception>
#include <map>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ShopOrdersPaneState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY changed)
    Q_PROPERTY(QString initialTab READ initialTab WRITE setInitialTab NOTIFY changed)
    Q_PROPERTY(bool manage READ manage NOTIFY changed)
    Q_PROPERTY(QString tab READ tab NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> tabs READ tabs NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY changed)
    Q_PROPERTY(QList<velmora::ShopOrderCardValue> cards READ cards NOTIFY changed)
public:
    explicit ShopOrdersPaneState(QObject *parent = nullptr);
    explicit ShopOrdersPaneState(ProviderContainer &container, QObject *parent = nullptr);

    QString applicationId() const { return m_applicationId; }
    void setApplicationId(const QString &id);
    QString initialTab() const { return m_initialTab; }
    void setInitialTab(const QString &tab);
    bool manage() const { return !m_applicationId.isEmpty(); }
    QString tab() const { return m_tab; }
    QList<ChoiceValue> tabs() const;
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    bool loading() const { return m_loading; }
    QString errorText() const;
    bool empty() const { return !m_loading && m_orders.empty(); }
    bool canLoadMore() const { return !m_next.isEmpty() && m_next != QLatin1String("0"); }
    QList<ShopOrderCardValue> cards() const;
    const std::vector<Json> &orders() const { return m_orders; }
    const std::map<QString, std::int64_t> &counts() const { return m_counts; }

    // Takes the initial tab and loads; called once the view has set the fields.
    Q_INVOKABLE void start();
    Q_INVOKABLE void chooseTab(const QString &tab);
    // The search field, its button and Retry: the first page again.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    // A tap on an action of the card at `index` (its key, or "note").
    Q_INVOKABLE void act(int index, const QString &action);

    // Sends one order command and reloads the first page; ignored while one runs.
    QCoro::Task<> runCommand(ShopCommand command);
    QCoro::Task<> load(bool more);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> askAndRun(Json order, QString action);

    QString m_applicationId;
    QString m_initialTab = QStringLiteral("all");
    QString m_tab = QStringLiteral("all");
    QString m_search;
    std::vector<Json> m_orders;
    std::map<QString, std::int64_t> m_counts;
    QString m_next = QStringLiteral("0");
    bool m_loading = false;
    std::exception_ptr m_error;
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace velmora
