#pragma once

// The account's favourites as the service keeps them: a kind filter, a search that waits for
// typing to pause, paging by cursor, pull to refresh and, under the last page, the storage
// used. Only the latest fresh load may change the list; a failure after a first success
// keeps the list and shows a toast.

#include "data/mine.h"
#include "pages/favorites_page/favorite_actions.h"
#include "ui/async_view.h"
#include "kestrio_ui/choice_value.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class Clock;
class ClockTimer;

class FavoritesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the favourites page")
public:
    enum Roles {
        FavoriteIdRole = Qt::UserRole + 1,
        KindRole,
        TextRole,
        IconRole,
        TitleRole,
        SubtitleRole,
        MetaRole,
        ThumbRole,     // image and video favourites show a thumbnail
        VideoRole,
        DurationRole,  // "m:ss" of a video with a length, else ""
        PictureRole,   // local picture path, "" until known
        PictureStateRole // PictureState
    };
    Q_ENUM(Roles)
    enum PictureState { Waiting = 0, Ready = 1, Failed = 2, None = 3 };
    Q_ENUM(PictureState)
    explicit FavoritesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void replace(std::vector<Favorite> items);
    void append(std::vector<Favorite> items);
    void remove(std::int64_t id);
    const std::vector<Favorite> &items() const { return m_items; }
    // Asked once per favourite, the first time its thumbnail is drawn.
    void setPictureSource(std::function<void(Favorite)> source) { m_source = std::move(source); }
    void setPicture(std::int64_t id, PictureState state, const QString &path);

private:
    struct Picture {
        PictureState state = Waiting;
        QString path;
    };
    std::vector<Favorite> m_items;
    QHash<std::int64_t, Picture> m_pictures;
    mutable QSet<std::int64_t> m_asked;
    std::function<void(Favorite)> m_source;
};

class FavoritesPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::FavoritesModel *items READ items CONSTANT)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> kindPills READ kindPills NOTIFY changed)
    Q_PROPERTY(bool filtered READ filtered NOTIFY changed)
    Q_PROPERTY(bool reloading READ reloading NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    Q_PROPERTY(QString usageText READ usageText NOTIFY changed)
public:
    explicit FavoritesPageState(QObject *parent = nullptr);
    FavoritesPageState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~FavoritesPageState() override;

    FavoritesModel *items() const { return m_model; }
    AsyncFace face() const;
    QString text() const { return m_text; }
    QString kind() const { return m_kind; }
    QString query() const { return m_query; }
    QList<ChoiceValue> kindPills() const;
    bool filtered() const { return !m_query.isEmpty() || !m_kind.isEmpty(); }
    bool reloading() const { return m_loading && m_loaded; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool hasNext() const { return m_next.has_value(); }
    std::optional<FavoriteUsage> usage() const { return m_usage; }
    QString usageText() const;
    int generation() const { return m_generation; }

    Q_INVOKABLE void start();
    // The search field's change handler: a load 350 ms after the last change, when the
    // trimmed text differs from the current query.
    Q_INVOKABLE void typed(const QString &text);
    Q_INVOKABLE void filter(const QString &value);
    Q_INVOKABLE void refresh();
    // The list scrolled: the next page when the end is within 600 pixels.
    Q_INVOKABLE void scrolled(double distanceToEnd);
    Q_INVOKABLE void openDetail(int row);
    Q_INVOKABLE void showActions(int row);

    QCoro::Task<> load(bool more = false);
    QCoro::Task<> openDetailTask(Favorite favorite);
    QCoro::Task<> actionsTask(Favorite favorite);
    // The favourite is gone: it leaves the list and the usage.
    void removeFavorite(const Favorite &favorite);

Q_SIGNALS:
    void changed();

private:
    void init();
    void resolvePicture(Favorite favorite);
    QCoro::Task<> pictureTask(Favorite favorite);

    Clock &m_clock;
    FavoritesModel *m_model = nullptr;
    std::unique_ptr<ClockTimer> m_debounce;
    QString m_text;
    QString m_kind;
    QString m_query;
    std::optional<std::int64_t> m_next;
    std::optional<FavoriteUsage> m_usage;
    bool m_started = false;
    bool m_loading = false;
    bool m_loaded = false;
    std::exception_ptr m_error;
    int m_generation = 0;
};

} // namespace velmora
