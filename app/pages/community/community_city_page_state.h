#pragma once

// The city binding page: the user picks the one city whose feed they read, from the catalogue,
// a search, the province sheet or nearby suggestions, and binds it by "quote" then "change".
// The change's key is in the secure store before "change" leaves, so an interrupted change
// is checked ("change_status") before the user can pay again.

#include "core/async/shared_result.h"
#include "core/json/json.h"
#include "core/state/async_value.h"
#include "data/community_models.h"
#include "pages/community/community_city_rules.h"
#include "ui/async_view.h"
#include "ui/keyed_rows_model.h"
#include "ui/page_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;

class CityRowsModel : public KeyedRowsModel<community::CityRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles { CityIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, CurrentRole, SelectableRole };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<community::CityRow> rows) { applyRows(std::move(rows)); }
};

class CommunityCityPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY embeddedChanged)
    Q_PROPERTY(int view READ viewValue NOTIFY changed)
    Q_PROPERTY(velmora::Failure bootFailure READ bootFailure NOTIFY changed)
    Q_PROPERTY(QString bootFailureText READ bootFailureText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool catalogueEmpty READ catalogueEmpty NOTIFY changed)
    Q_PROPERTY(bool suggestionsShown READ suggestionsShown NOTIFY changed)
    Q_PROPERTY(QString listNote READ listNote NOTIFY changed)
    Q_PROPERTY(velmora::CityRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString quoteTitle READ quoteTitle NOTIFY changed)
    Q_PROPERTY(QString priceText READ priceText NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
public:
    enum View { Failed, Loading, Recovery, List, Quote };
    Q_ENUM(View)

    explicit CommunityCityPageState(QObject *parent = nullptr);
    explicit CommunityCityPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~CommunityCityPageState() override;

    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    View view() const;
    int viewValue() const { return int(view()); }
    Failure bootFailure() const;
    QString bootFailureText() const;
    QString errorText() const;
    QString heading() const;
    QString hint() const;
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool searching() const { return !m_query.trimmed().isEmpty(); }
    bool catalogueEmpty() const;
    bool suggestionsShown() const { return !searching() && m_suggestions.has_value(); }
    QString listNote() const;
    CityRowsModel *rows() { return &m_rows; }
    QString quoteTitle() const;
    QString priceText() const;
    bool pending() const { return m_pendingKey.has_value(); }

    const std::optional<Json> &quote() const { return m_quote; }
    const std::optional<QString> &pendingKey() const { return m_pendingKey; }
    const std::optional<QString> &requestKey() const { return m_requestKey; }
    const QString &storeKey() const { return m_storeKey; }
    bool checking() const { return m_checking; }
    // The present time that "expires_at" is compared with.
    void setClock(Clock *clock);

    // A city tapped, in the list or the province sheet.
    Q_INVOKABLE void selectCity(double cityId);
    Q_INVOKABLE void confirmChange();
    Q_INVOKABLE void checkStatus();
    // "重新选择": back to the list.
    Q_INVOKABLE void chooseAgain();
    Q_INVOKABLE void locate();
    // Leaves the full page.
    Q_INVOKABLE void back();
    // The community failure view's retry.
    Q_INVOKABLE void retryBoot();
    // Whether the heading and the manual and locate rows show.
    Q_INVOKABLE bool showHeading(bool keyboardUp, double height, double scaledSixteen) const;
    Q_INVOKABLE bool showActions(bool keyboardUp) const;

    // Awaitable forms for tests.
    QCoro::Task<bool> quoteCity(std::int64_t cityId);
    QCoro::Task<bool> confirm();
    QCoro::Task<bool> status();
    QCoro::Task<bool> suggest();
    QCoro::Task<> pendingLoaded();

signals:
    void changed();
    void embeddedChanged();
    // The full page closes after a binding.
    void closeRequested();

private:
    void start();
    void followUser(std::optional<qint64> userId);
    void rebuildRows();
    BusyErrorHandler errorHandler();
    QCoro::Task<> loadPending(qint64 generation);
    QCoro::Task<> sendQuote(std::int64_t cityId, QString requestKey);
    QCoro::Task<> sendChange(Json quote);
    QCoro::Task<> sendStatus();
    QCoro::Task<> finishChange();
    QCoro::Task<> sendLocate();

    bool m_embedded = false;
    std::optional<qint64> m_userId;
    qint64 m_generation = 0; // a new user's page starts afresh
    QString m_storeKey;
    AsyncValue<CommunityBoot> m_boot;
    std::optional<Json> m_quote;
    std::optional<QString> m_pendingKey;
    std::optional<QString> m_requestKey;
    std::optional<std::int64_t> m_selectedCityId;
    bool m_checking = false;
    std::exception_ptr m_error;
    QString m_query;
    std::optional<std::vector<Json>> m_suggestions;
    CityRowsModel m_rows;
    SharedResult<std::monostate> m_pendingLoaded;
    Clock *m_clock;
};

} // namespace velmora
