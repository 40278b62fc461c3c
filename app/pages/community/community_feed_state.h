#pragma once

// The state of every list of community posts: the city feed, its search, the user's own posts
// and their search, an application's posts. Loads carry a generation, so a newer load, a like,
// a search edit or the window leaving the foreground drops what an older one answers; merges
// reach the list as inserts, moves, removals and data changes, never a reset.

#include "core/json/json.h"
#include "core/state/async_value.h"
#include "data/community_models.h"
#include "pages/community/community_feed_rules.h"
#include "pages/community/community_post_source.h"
#include "platform/device_location.h"
#include "ui/keyed_rows_model.h"
#include "ui/page_state.h"

#include <QQmlParserStatus>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

struct FeedRow {
    CommunityPost post;
    bool liking = false;
    qint64 key() const { return post.id(); }
    bool operator==(const FeedRow &o) const { return liking == o.liking && post.json() == o.post.json(); }
};

class CommunityPostsModel : public KeyedRowsModel<FeedRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles {
        PostIdRole = Qt::UserRole + 1,
        RevisionRole,
        TitleRole,
        BodyRole,
        PinnedRole,
        ShowsTitleRole,
        PinInBodyRole,
        TagTextRole,
        TagToneRole,
        TagTappableRole,
        CategoryIdRole,
        MetaLineRole,
        RewardTextRole,
        ImagesRole,
        LikedRole,
        LikeTextRole,
        LikeEnabledRole,
        ReplyTextRole,
        CanInteractRole,
        AuthorRole,
        AuthorSeedRole,
        AvatarRole,
        ApplicationRole,
        ApplicationTapRole,
        HasLocationRole,
        DistanceTextRole,
        LikingRole,
    };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<FeedRow> rows) { applyRows(std::move(rows)); }
    int rowOf(qint64 id) const;
    // Whether the category tag of a card filters the list.
    void setTagTaps(bool on) { m_tagTaps = on; }

private:
    bool m_tagTaps = false;
};

// One option of a filter sheet, as QML reads it.
struct FeedOptionValue {
    Q_GADGET
    QML_VALUE_TYPE(feedOption)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    QString code;
    QString label;
    bool selected = false;
    bool operator==(const FeedOptionValue &) const = default;
};

// One cell or tile of the category section.
struct CategoryCellValue {
    Q_GADGET
    QML_VALUE_TYPE(categoryCell)
    Q_PROPERTY(double id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    double id = 0;
    QString title;
    int kind = 0; // community::CategoryCell::Kind
    bool selected = false;
    bool operator==(const CategoryCellValue &) const = default;
};

class CommunityFeedState : public velmora::PageState, public QQmlParserStatus, public CommunityPostSource {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus velmora::CommunityPostSource)
    QML_ELEMENT
    // The page's configuration, set before it completes.
    Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY configChanged)
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY configChanged)
    Q_PROPERTY(QString serviceId READ serviceId WRITE setServiceId NOTIFY configChanged)
    Q_PROPERTY(QString stateFilter READ stateFilter WRITE setStateFilter NOTIFY configChanged)
    Q_PROPERTY(QString initialChannel READ initialChannel WRITE setInitialChannel NOTIFY configChanged)
    Q_PROPERTY(QString initialKind READ initialKind WRITE setInitialKind NOTIFY configChanged)
    // A tap on a post asks the page (openPostRequested) instead of opening the post's route.
    Q_PROPERTY(bool opensPostsItself READ opensPostsItself WRITE setOpensPostsItself NOTIFY configChanged)

    Q_PROPERTY(velmora::CommunityPostsModel *posts READ posts CONSTANT)
    Q_PROPERTY(int body READ bodyValue NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasPosts READ hasPosts NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(bool emptyOffersReset READ filtersActive NOTIFY changed)
    Q_PROPERTY(int footer READ footerValue NOTIFY changed)
    Q_PROPERTY(bool showErrorBanner READ showErrorBanner NOTIFY changed)
    Q_PROPERTY(bool showBackToTop READ showBackToTop NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)
    Q_PROPERTY(QString searchBodyHint READ searchBodyHint NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool cityFeed READ cityFeed NOTIFY changed)
    Q_PROPERTY(QString cityPillText READ cityPillText NOTIFY changed)
    Q_PROPERTY(bool showApplications READ showApplications NOTIFY changed)
    Q_PROPERTY(bool showSearch READ showSearch NOTIFY changed)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY changed)
    Q_PROPERTY(bool showCompose READ showCompose NOTIFY changed)
    Q_PROPERTY(bool canCompose READ canCompose NOTIFY changed)

    Q_PROPERTY(bool showHeader READ showHeader NOTIFY changed)
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(int activeTab READ activeTab NOTIFY changed)
    Q_PROPERTY(bool showFilterRow READ showFilterRow NOTIFY changed)
    Q_PROPERTY(bool showAreaFilter READ showAreaFilter NOTIFY changed)
    Q_PROPERTY(QList<velmora::FeedOptionValue> areaOptions READ areaOptions NOTIFY changed)
    Q_PROPERTY(QString areaLabel READ areaLabel NOTIFY changed)
    Q_PROPERTY(int areaFlex READ areaFlex NOTIFY changed)
    Q_PROPERTY(bool areaActive READ areaActive NOTIFY changed)
    Q_PROPERTY(QList<velmora::FeedOptionValue> sortOptions READ sortOptions NOTIFY changed)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY changed)
    Q_PROPERTY(int sortFlex READ sortFlex NOTIFY changed)
    Q_PROPERTY(bool nearest READ nearest NOTIFY changed)
    Q_PROPERTY(bool locating READ locating NOTIFY changed)
    Q_PROPERTY(bool showCategoryPill READ hasCategories NOTIFY changed)
    Q_PROPERTY(QString categoryPillLabel READ categoryPillLabel NOTIFY changed)
    Q_PROPERTY(QString categoryPillTooltip READ categoryPillTooltip NOTIFY changed)
    Q_PROPERTY(int categoryFlex READ categoryFlex NOTIFY changed)
    Q_PROPERTY(bool categoryActive READ categoryActive NOTIFY changed)
    Q_PROPERTY(bool filtersActive READ filtersActive NOTIFY changed)
    Q_PROPERTY(bool showNearestLine READ showNearestLine NOTIFY changed)
    Q_PROPERTY(QString locationErrorText READ locationErrorText NOTIFY changed)
    Q_PROPERTY(bool showCategorySection READ showCategorySection NOTIFY changed)
    Q_PROPERTY(bool categoriesExpanded READ categoriesExpanded NOTIFY changed)
    Q_PROPERTY(double categoryId READ categoryIdNumber NOTIFY changed)

public:
    // What the page's body shows, first match wins.
    enum Body { BootLoading, BootFailed, Nothing, Unbound, Paused, SearchHint, Failed, List };
    Q_ENUM(Body)
    enum Footer { NoFooter, LoadingMore, LoadMore, EndOfFeed };
    Q_ENUM(Footer)

    explicit CommunityFeedState(QObject *parent = nullptr);
    explicit CommunityFeedState(ProviderContainer &container, QObject *parent = nullptr);
    ~CommunityFeedState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Tests that make the state in C++: starts it as the page would.
    void start();

    bool mine() const { return m_mine; }
    void setMine(bool v);
    bool searching() const { return m_searching; }
    void setSearching(bool v);
    QString serviceId() const { return m_serviceId; }
    void setServiceId(const QString &v);
    QString stateFilter() const { return m_stateFilter; }
    void setStateFilter(const QString &v);
    QString initialChannel() const { return m_initialChannel; }
    void setInitialChannel(const QString &v);
    QString initialKind() const { return m_initialKind; }
    void setInitialKind(const QString &v);
    bool opensPostsItself() const { return m_opensPostsItself; }
    void setOpensPostsItself(bool v);

    CommunityPostsModel *posts() { return &m_model; }
    const std::vector<CommunityPost> &shown() const { return m_posts; }
    Body body() const;
    int bodyValue() const { return int(body()); }
    bool loading() const { return m_loading; }
    bool hasPosts() const { return !m_posts.empty(); }
    QString failureText() const;
    bool showProgress() const { return m_loading && m_posts.empty(); }
    bool showEmpty() const { return !m_loading && m_posts.empty() && !m_resumeLoad; }
    QString emptyTitle() const;
    QString emptyMessage() const;
    Footer footer() const;
    int footerValue() const { return int(footer()); }
    bool showErrorBanner() const { return m_error && !m_posts.empty(); }
    bool showBackToTop() const { return m_showBackToTop; }
    QString searchHint() const;
    QString searchBodyHint() const;
    std::int64_t nextBefore() const { return m_nextBefore; }
    QString channel() const { return m_channel; }
    QString kind() const { return m_kind; }
    std::int64_t categoryId() const { return m_categoryId; }
    double categoryIdNumber() const { return double(m_categoryId); }
    QString districtCode() const { return m_districtCode; }
    std::exception_ptr error() const { return m_error; }

    QString title() const;
    bool cityFeed() const { return !m_searching && m_serviceId.isEmpty() && !m_mine; }
    QString cityPillText() const;
    bool showApplications() const;
    bool showSearch() const { return m_serviceId.isEmpty(); }
    bool canSearch() const;
    bool showCompose() const;
    bool canCompose() const;

    bool showHeader() const { return m_serviceId.isEmpty() && !m_searching && boot(); }
    QStringList tabs() const;
    int activeTab() const;
    bool showFilterRow() const;
    bool showAreaFilter() const { return !m_mine; }
    QList<FeedOptionValue> areaOptions() const;
    QString areaLabel() const;
    int areaFlex() const;
    bool areaActive() const { return !m_districtCode.isEmpty(); }
    QList<FeedOptionValue> sortOptions() const;
    QString sortLabel() const;
    int sortFlex() const { return community::pillFlex(sortLabel()); }
    bool nearest() const { return m_nearest; }
    bool locating() const { return m_locating; }
    bool hasCategories() const;
    QString categoryPillLabel() const;
    QString categoryPillTooltip() const;
    int categoryFlex() const { return community::pillFlex(categoryPillLabel()); }
    bool categoryActive() const { return m_categoryId != 0; }
    bool filtersActive() const;
    bool showNearestLine() const { return m_nearest && !m_locationError; }
    QString locationErrorText() const;
    bool showCategorySection() const;
    bool categoriesExpanded() const { return m_categoriesExpanded; }

    // The category section laid out for its width and the window's height.
    Q_INVOKABLE QList<velmora::CategoryCellValue> categoryCells(double width, double windowHeight) const;
    Q_INVOKABLE int categoryColumns(double width, double windowHeight) const;
    Q_INVOKABLE bool categoryGrid(double width, double windowHeight) const;
    // The options of the category sheet, "all categories" first.
    Q_INVOKABLE QList<velmora::FeedOptionValue> categoryOptions() const;

    // The request the next plain load sends (tests read what would leave).
    community::FeedRequest nextRequest(bool more) const;

    // The row of a shown post, -1 when it is not shown; the post of a row, 0 outside.
    Q_INVOKABLE int rowOf(double id) const;
    Q_INVOKABLE double idAt(int row) const;
    Q_INVOKABLE void load();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void refresh();
    // The update-failed banner: refreshes what is shown.
    Q_INVOKABLE void retryUpdate();
    QCoro::Task<> doLoad(bool more, bool refresh);
    QCoro::Task<> doRefresh();
    // The list's scroll: the back-to-top button, and a further page near the end.
    Q_INVOKABLE void scrolled(double offset, double remaining, bool userScroll);
    Q_INVOKABLE void tapTab(int index, bool scrolledDown);
    Q_INVOKABLE void selectCategory(double id);
    Q_INVOKABLE void tagCategory(double id);
    Q_INVOKABLE void chooseCategory(const QVariant &id);
    Q_INVOKABLE void toggleCategories();
    Q_INVOKABLE void chooseArea(const QString &code);
    Q_INVOKABLE void chooseSort(const QString &code);
    Q_INVOKABLE void resetFilters();
    Q_INVOKABLE void locateAgain();
    Q_INVOKABLE void dismissLocationError();
    QCoro::Task<> doNearest();
    Q_INVOKABLE void searchChanged(const QString &text);
    Q_INVOKABLE void searchSubmit(const QString &text);
    Q_INVOKABLE void like(double id);
    Q_INVOKABLE void openPost(double id);
    Q_INVOKABLE void openPhotos(double id, int index);
    Q_INVOKABLE void openApplication(const QString &route);
    Q_INVOKABLE void openCity();
    Q_INVOKABLE void openApplications();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openCompose();
    Q_INVOKABLE void close();

    std::optional<CommunityPost> shownPost(qint64 id) const override;
    QCoro::Task<std::optional<Json>> likePost(qint64 id) override;
    // Pushes a route and waits until its page closes; then, still shown, the start data is
    // fetched again.
    QCoro::Task<> openRoute(QString location, bool reloadAfter = true);

Q_SIGNALS:
    void configChanged();
    void changed();
    void openPostRequested(double id);
    void scrollToTopRequested();
    // A plain load emptied the list: the view goes back to its top at once, as a list that
    // lost its rows would.
    void listRestarted();
    // Around a further page's merge: the view keeps the post at its top where it was, as the
    // sort may move rows above it.
    void aboutToMergeMore();
    void mergedMore();
    void closeRequested();

private:
    const CommunityBoot *boot() const { return m_boot.valueOrNull(); }
    bool cityOpen() const;
    community::CategorySection section(double width, double windowHeight) const;
    void followUser(std::optional<qint64> user);
    void bootChanged(const AsyncValue<CommunityBoot> &value);
    void foregroundChanged(bool foreground);
    void show(std::vector<CommunityPost> posts);
    void setLiking(qint64 id, bool on);
    void plainLoad() { m_resumeLoad = false; (void)doLoad(false, false); }
    community::FeedOrder order() const { return {m_nearest, !m_mine}; }
    bool chinese() const;

    bool m_started = false;
    bool m_mine = false;
    bool m_searching = false;
    QString m_serviceId;
    QString m_stateFilter;
    QString m_initialChannel = QStringLiteral("city");
    QString m_initialKind;
    bool m_opensPostsItself = false;

    CommunityPostsModel m_model;
    AsyncValue<CommunityBoot> m_boot;
    std::optional<CommunityBoot> m_lastBoot;
    std::optional<qint64> m_userId;
    QString m_searchText;
    std::vector<CommunityPost> m_posts;
    QSet<qint64> m_liking;
    std::int64_t m_categoryId = 0;
    std::int64_t m_nextBefore = 0;
    quint64 m_generation = 0;
    bool m_loading = false;
    std::exception_ptr m_error;
    std::exception_ptr m_locationError;
    QString m_districtCode;
    QString m_kind;
    QString m_channel = QStringLiteral("city");
    bool m_nearest = false;
    bool m_locating = false;
    bool m_categoriesExpanded = false;
    bool m_showBackToTop = false;
    std::optional<CommunityPosition> m_position;
    // A plain load that the window's leaving the foreground abandoned: it runs again on return.
    bool m_resumeLoad = false;
    bool m_plainInFlight = false;
};

} // namespace velmora
