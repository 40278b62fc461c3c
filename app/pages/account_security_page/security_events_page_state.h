/*
 * Declares a list model with a title and a time per row, and the page state that owns and fills
 * it. The state keeps the cursor of the next page, the last failure and whether a page has
 * arrived, and derives its flags from these. The model announces new rows itself, while changed()
 * covers the state's other properties.
 */
#pragma once

// The security activity list: pages of events as the service sends them, newest first,
// and older pages on request.

#include "core/json/json.h"
#include "pages/account_security_page/account_security_rules.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class SecurityEventsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the activity page")
public:
    // Numbered above Qt::UserRole to stay clear of Qt's built-in roles.
    enum Roles { TitleRole = Qt::UserRole + 1, TimeRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void append(const std::vector<account_security::EventRow> &rows);

private:
    // Grows only at the end, through append(), which keeps the order in which pages arrive.
    std::vector<account_security::EventRow> m_rows;
};

class SecurityEventsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::SecurityEventsModel *events READ events CONSTANT)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(velmora::Failure failure READ failure NOTIFY changed)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)
    Q_PROPERTY(bool showsMore READ showsMore NOTIFY changed)
public:
    explicit SecurityEventsPageState(QObject *parent = nullptr);
    explicit SecurityEventsPageState(ProviderContainer &container, QObject *parent = nullptr);

    // Points at a member, so the model lives exactly as long as this state and the pointer never
    // changes; that is why the property can be CONSTANT.
    SecurityEventsModel *events() { return &m_events; }
    bool failed() const { return !m_failure.isNull(); }
    Failure failure() const { return m_failure; }
    bool showsEmpty() const { return m_loaded && m_events.rowCount() == 0; }
    // Hidden while a load runs, since load() would ignore the request then.
    bool showsMore() const { return m_nextBefore.has_value() && !busy(); }
    std::optional<qint64> nextBefore() const { return m_nextBefore; }

    // The next page (the first one at start); also the retry of a failed load.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadPage(qint64 before);

    SecurityEventsModel m_events;
    // Where the next page starts. Unset until a page has been taken, and moved only by a
    // successful load.
    std::optional<qint64> m_nextBefore;
    bool m_loaded = false;
    // Null when the last load did not fail; cleared at the start of every load that is not turned
    // away as busy.
    Failure m_failure;
};

} // namespace velmora
