#pragma once

// The desk's overview: a shop's figures for a period, its to-do counters and best sellers,
// read by one "stats" per creation and per change of period. Only the latest read may change
// what it shows.

#include "core/json/json.h"
#include "kestrio_ui/choice_value.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ShopDashboardState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY changed)
    Q_PROPERTY(QString range READ range NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> ranges READ ranges NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // value: the tone pair, label, detail: the value as sent.
    Q_PROPERTY(QList<velmora::ChoiceValue> metrics READ metrics NOTIFY changed)
    // value: the counter's key, detail: its count, selected: a count above 0.
    Q_PROPERTY(QList<velmora::ChoiceValue> tasks READ tasks NOTIFY changed)
    // icon: the rank, label: the title, detail: quantity · amount.
    Q_PROPERTY(QList<velmora::ChoiceValue> top READ top NOTIFY changed)
public:
    explicit ShopDashboardState(QObject *parent = nullptr);
    explicit ShopDashboardState(ProviderContainer &container, QObject *parent = nullptr);

    QString applicationId() const { return m_applicationId; }
    // The first id set starts the load.
    void setApplicationId(const QString &id);
    QString range() const { return m_range; }
    QList<ChoiceValue> ranges() const;
    bool loading() const { return !m_stats && !m_error; }
    QString errorText() const;
    QList<ChoiceValue> metrics() const;
    QList<ChoiceValue> tasks() const;
    QList<ChoiceValue> top() const;
    const std::optional<Json> &stats() const { return m_stats; }

    Q_INVOKABLE void chooseRange(const QString &range);
    Q_INVOKABLE void retry();
    // Counters per row at the card's inner width.
    Q_INVOKABLE int columns(double innerWidth) const;

    QCoro::Task<> load();

Q_SIGNALS:
    void changed();

private:
    QString m_applicationId;
    QString m_range = QStringLiteral("today");
    std::optional<Json> m_stats;
    std::exception_ptr m_error;
    quint64 m_generation = 0;
};

} // namespace velmora
