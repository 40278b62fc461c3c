#pragma once

// One application as its visitors see it (by public id) and as its team runs it (by management
// id, the workbench): the record with its follow, message and recommend actions, the posts with
// paging and likes, the service menu, and the workbench's sections and home overview.

#include "core/json/json.h"
#include "pages/applications/application_state.h"
#include "pages/applications/applications_views.h"
#include "ui/keyed_rows_model.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ApplicationDirectory;
class Clock;

// The shown record and the actions the account and profile pages share.
class ApplicationActions : public velmora::ApplicationState {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ApplicationActions(QObject *parent = nullptr) : ApplicationState(parent) {}
    explicit ApplicationActions(ProviderContainer &container, QObject *parent = nullptr)
        : ApplicationState(container, parent)
    {
    }

    const std::optional<Json> &application() const { return m_application; }
    // The shown record's fields, as both pages draw them.
    bool hasRecord() const { return m_application.has_value(); }
    QString name() const;
    QString avatar() const;
    double seed() const;
    QString description() const;
    bool following() const;
    bool available() const;
    // Not for an unavailable application or its owner.
    bool showMessage() const;
    // The middle of the page without a record: loading, or the failure.
    QString frameText() const;

    // Follows, or unfollows after "不再关注？" was answered "取消关注"; sends "following" 1 or 0.
    QCoro::Task<> toggleFollow(Json record, qint64 referrerId = 0);
    // The follow's completion: the cached directory's entry, else the sent record updated.
    QCoro::Task<> afterFollow(Json sent, Json answer);
    // A new value of the directory provider (`known` false while none arrived).
    void followDirectory(bool known, const ApplicationDirectory *directory);
    // "consult", then the conversation with the application in place of this page.
    QCoro::Task<> consult(Json record);
    // The application's link card to each chosen chat, one after another.
    QCoro::Task<> recommendToFriends(Json record);

Q_SIGNALS:
    void applicationChanged();

protected:
    void setApplication(std::optional<Json> record);
    // The public id the directory is matched with.
    virtual QString directoryKey() const;

private:
    std::optional<Json> m_application;
};

struct AccountPostRow {
    Json post;
    bool liking = false;
    qint64 key() const { return jsonInt(jsonField(post, "id")); }
    bool operator==(const AccountPostRow &) const = default;
};

class AccountPostsModel : public KeyedRowsModel<AccountPostRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application page")
public:
    enum Roles { PostIdRole = Qt::UserRole + 1, TitleRole, BodyRole, MetaRole, LikedRole, LikeTextRole, LikingRole };
    Q_ENUM(Roles)
    explicit AccountPostsModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setPosts(const std::vector<Json> &posts, const std::vector<qint64> &liking);
};

class AccountMenuEntry {
    Q_GADGET
    QML_VALUE_TYPE(accountMenuEntry)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(int index MEMBER index CONSTANT)
public:
    QString title;
    int index = 0;
    bool operator==(const AccountMenuEntry &) const = default;
};

// An entry of the workbench's navigation or tools.
class AccountSectionValue {
    Q_GADGET
    QML_VALUE_TYPE(accountSection)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    // The group caption shown above it, empty when it continues the group before.
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)
    Q_PROPERTY(QString todo MEMBER todo CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)
public:
    QString key, label, icon, caption, todo;
    bool selected = false;
    bool operator==(const AccountSectionValue &) const = default;
};

class OverviewCountValue {
    Q_GADGET
    QML_VALUE_TYPE(overviewCount)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(int colour MEMBER colour CONSTANT)
    Q_PROPERTY(bool tappable MEMBER tappable CONSTANT)
    Q_PROPERTY(QString section MEMBER section CONSTANT)
    Q_PROPERTY(QString state MEMBER state CONSTANT)
public:
    QString key, label, value, section, state;
    int colour = 0;
    bool tappable = false;
    bool operator==(const OverviewCountValue &) const = default;
};

class OverviewTodoValue {
    Q_GADGET
    QML_VALUE_TYPE(overviewTodo)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString body MEMBER body CONSTANT)
    Q_PROPERTY(QString action MEMBER action CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString section MEMBER section CONSTANT)
    Q_PROPERTY(QString state MEMBER state CONSTANT)
    Q_PROPERTY(int tone MEMBER tone CONSTANT)
public:
    QString title, body, action, icon, section, state;
    int tone = 0;
    bool operator==(const OverviewTodoValue &) const = default;
};

class OverviewRecentValue {
    Q_GADGET
    QML_VALUE_TYPE(overviewRecent)
    Q_PROPERTY(QString postId MEMBER postId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString time MEMBER time CONSTANT)
    Q_PROPERTY(velmora::ApplicationTag tag MEMBER tag CONSTANT)
public:
    QString postId, title, time;
    ApplicationTag tag;
    bool operator==(const OverviewRecentValue &) const = default;
};

class AccountState : public velmora::ApplicationActions, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set by the page before it completes: the public id (public mode) or the management id.
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY changed)
    Q_PROPERTY(QString manageId READ manageId WRITE setManageId NOTIFY changed)
    Q_PROPERTY(double ref READ refNumber WRITE setRefNumber NOTIFY changed)

    Q_PROPERTY(bool manage READ manage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The middle of the page without a record: loading, or the failure.
    Q_PROPERTY(QString frameText READ frameText NOTIFY changed)
    Q_PROPERTY(bool frameRetry READ frameRetry NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(double seed READ seed NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString publicIdText READ publicIdText NOTIFY changed)
    Q_PROPERTY(bool certifiedMark READ certifiedMark NOTIFY changed)
    Q_PROPERTY(bool following READ following NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool showMessage READ showMessage NOTIFY changed)
    Q_PROPERTY(bool followEnabled READ followEnabled NOTIFY changed)
    Q_PROPERTY(bool showShop READ showShop NOTIFY changed)
    Q_PROPERTY(bool showRecommend READ showRecommend NOTIFY changed)
    Q_PROPERTY(bool showManage READ showManage NOTIFY changed)
    Q_PROPERTY(bool canOpenCard READ canOpenCard NOTIFY changed)
    Q_PROPERTY(bool canOpenProfile READ canOpenProfile NOTIFY changed)

    Q_PROPERTY(velmora::AccountPostsModel *posts READ posts CONSTANT)
    Q_PROPERTY(bool hasPosts READ hasPosts NOTIFY changed)
    Q_PROPERTY(bool loadingPosts READ loadingPosts NOTIFY changed)
    Q_PROPERTY(QString postsErrorText READ postsErrorText NOTIFY changed)
    Q_PROPERTY(bool showLoadMore READ showLoadMore NOTIFY changed)
    Q_PROPERTY(QList<velmora::AccountMenuEntry> menuEntries READ menuEntries NOTIFY changed)

    // The workbench.
    Q_PROPERTY(QString section READ section NOTIFY changed)
    Q_PROPERTY(QString shownSection READ shownSection NOTIFY changed)
    Q_PROPERTY(QString postsState READ postsState NOTIFY changed)
    Q_PROPERTY(double openPostId READ openPostId NOTIFY changed)
    // Where the pane's page comes from: a location of the router, empty for the home page.
    Q_PROPERTY(QString paneLocation READ paneLocation NOTIFY changed)
    // What the pane's page gets as the navigation's extra value (the shop desk: the name).
    Q_PROPERTY(QVariant paneExtra READ paneExtra NOTIFY changed)
    Q_PROPERTY(QList<velmora::AccountSectionValue> sections READ sections NOTIFY changed)
    Q_PROPERTY(QList<velmora::AccountSectionValue> tools READ tools NOTIFY changed)
    Q_PROPERTY(QString roleLabel READ roleLabel NOTIFY changed)
    Q_PROPERTY(velmora::ApplicationTag certificationTag READ certificationTag NOTIFY changed)
    Q_PROPERTY(bool stateTagVisible READ stateTagVisible NOTIFY changed)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY changed)
    Q_PROPERTY(QString certificationLine READ certificationLine NOTIFY changed)
    Q_PROPERTY(QList<velmora::OverviewCountValue> counts READ counts NOTIFY changed)
    Q_PROPERTY(QList<velmora::OverviewTodoValue> todos READ todos NOTIFY changed)
    Q_PROPERTY(QList<velmora::OverviewRecentValue> recent READ recent NOTIFY changed)
    Q_PROPERTY(bool canPublish READ canPublish NOTIFY changed)
    Q_PROPERTY(bool canLeave READ canLeave NOTIFY changed)
    // The refresh buttons: not while loading, busy or a command is pending.
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY changed)
public:
    explicit AccountState(QObject *parent = nullptr);
    AccountState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~AccountState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Tests that make the state in C++: starts it as the page would.
    void start();

    QString publicId() const { return m_publicId; }
    void setPublicId(const QString &id);
    QString manageId() const { return m_manageId; }
    void setManageId(const QString &id);
    double refNumber() const { return double(m_ref); }
    void setRefNumber(double ref);
    bool manage() const { return !m_manageId.isEmpty(); }

    bool loading() const { return m_loading; }
    QString title() const;
    bool frameRetry() const { return !hasRecord() && error() != nullptr; }
    QString publicIdText() const;
    bool certifiedMark() const;
    bool followEnabled() const;
    bool showShop() const;
    bool showRecommend() const { return hasRecord() && available(); }
    bool showManage() const;
    bool canOpenCard() const;
    bool canOpenProfile() const;

    AccountPostsModel *posts() const { return m_postsModel; }
    bool hasPosts() const { return !m_posts.empty(); }
    bool loadingPosts() const { return m_loadingPosts; }
    QString postsErrorText() const;
    bool showLoadMore() const { return m_nextCursor > 0; }
    QList<AccountMenuEntry> menuEntries() const;

    QString section() const { return m_section; }
    QString shownSection() const;
    QString postsState() const { return m_postsState; }
    double openPostId() const { return m_openPostId ? double(*m_openPostId) : 0; }
    QString paneLocation() const;
    QVariant paneExtra() const { return sectionExtra(shownSection()); }
    QList<AccountSectionValue> sections() const;
    QList<AccountSectionValue> tools() const;
    QString roleLabel() const;
    ApplicationTag certificationTag() const;
    bool stateTagVisible() const;
    QString stateLabel() const;
    QString certificationLine() const;
    QList<OverviewCountValue> counts() const;
    QList<OverviewTodoValue> todos() const;
    QList<OverviewRecentValue> recent() const;
    bool canPublish() const;
    bool canLeave() const;
    bool canRefresh() const { return !m_loading && !running(); }

    const std::vector<Json> &shownPosts() const { return m_posts; }
    const std::optional<Json> &dashboard() const { return m_dashboard; }
    qint64 nextCursor() const { return m_nextCursor; }

    Q_INVOKABLE void load(bool force = false);
    QCoro::Task<> doLoad(bool force);
    Q_INVOKABLE void loadPosts(bool more = false);
    QCoro::Task<> doLoadPosts(bool more);
    Q_INVOKABLE void like(double postId);
    QCoro::Task<std::optional<Json>> toggleLike(Json post);
    Q_INVOKABLE void follow();
    Q_INVOKABLE void message();
    Q_INVOKABLE void recommend();
    Q_INVOKABLE void openManage();
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openShop();
    Q_INVOKABLE void openCard();
    Q_INVOKABLE void openMenuEntry(int index);
    QCoro::Task<> doOpenMenuEntry(Json entry);
    // A post by id: inside the workbench's pane when embedded, else pushed.
    Q_INVOKABLE void openPost(double postId, bool embedded);
    Q_INVOKABLE void openPostText(const QString &postId, bool embedded);
    Q_INVOKABLE void closePost();
    // The workbench's sections: `inline` in the wide layout, else their pages.
    Q_INVOKABLE void openSection(const QString &key, bool inlined, const QString &state = QString());
    QCoro::Task<> doOpenSection(QString key, bool inlined, QString state);
    Q_INVOKABLE void leave();
    QCoro::Task<> doLeave();
    Q_INVOKABLE void publish();
    // The panel's back button.
    Q_INVOKABLE bool canGoBack() const;
    Q_INVOKABLE void goBack();

Q_SIGNALS:
    void changed();
    // A "posts" menu item: the page scrolls its posts into view.
    void scrollToPostsRequested();

protected:
    QString directoryKey() const override { return m_publicId; }

private:
    void showPosts();
    void setLiking(qint64 id, bool on);
    QCoro::Task<> reloadForced();
    bool chinese() const;
    QVariant sectionExtra(const QString &section) const;

    Clock &m_clock;
    QString m_publicId;
    QString m_manageId;
    qint64 m_ref = 0;
    bool m_started = false;
    bool m_loading = true;
    std::optional<qint64> m_loadedAt;
    std::optional<Json> m_dashboard;
    std::vector<Json> m_posts;
    std::vector<qint64> m_liking;
    qint64 m_nextCursor = 0;
    bool m_loadingPosts = false;
    std::exception_ptr m_postsError;
    bool m_shopOpen = false;
    QString m_section = QStringLiteral("overview");
    QString m_postsState;
    std::optional<qint64> m_openPostId;
    AccountPostsModel *m_postsModel;
};

// The public record behind an application's posts page.
class ApplicationPostsState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The application's id as text once known; the feed is filtered by it.
    Q_PROPERTY(QString serviceId READ serviceId NOTIFY changed)
public:
    explicit ApplicationPostsState(QObject *parent = nullptr) : PageState(parent) {}
    explicit ApplicationPostsState(ProviderContainer &container, QObject *parent = nullptr)
        : PageState(container, parent)
    {
    }
    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();
    QString publicId() const { return m_publicId; }
    void setPublicId(const QString &id);
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QString serviceId() const { return m_serviceId; }
    // Asks for the record again.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    QString m_publicId;
    bool m_started = false;
    bool m_loading = true;
    QString m_errorText;
    QString m_serviceId;
};

} // namespace velmora
