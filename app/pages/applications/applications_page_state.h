#pragma once

// The applications directory in its three modes: the followed applications (from the local
// copy of the user's directory, never the service), a search over them (pushed above), and the
// workbench of the applications the user manages with its pending team invitations (from the
// service on every load). Unfollowing and answering invitations go through the command runner.

#include "core/json/json.h"
#include "pages/applications/application_state.h"
#include "pages/applications/applications_rules.h"
#include "ui/keyed_rows_model.h"

#include <QColor>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

struct DirectoryItemRow {
    Json item;
    QString query;
    bool workbench = false;
    bool chinese = true;
    QColor highlight;
    qint64 key() const { return jsonInt(jsonField(item, "id")); }
    bool operator==(const DirectoryItemRow &) const = default;
};

class DirectoryItemsModel : public KeyedRowsModel<DirectoryItemRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the applications page")
public:
    enum Roles {
        ItemIdRole = Qt::UserRole + 1,
        PublicIdRole,
        NameRole,        // plain text
        StyledNameRole,  // escaped rich text with the query's matches coloured; empty without a query
        AvatarRole,
        SeedRole,
        DescriptionRole,
        RoleLabelRole,
        StateLabelRole,
        StateActiveRole,
    };
    Q_ENUM(Roles)
    explicit DirectoryItemsModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setItems(const std::vector<Json> &items, const QString &query, bool workbench, bool chinese,
                  const QColor &highlight);
    std::optional<Json> item(qint64 id) const;
};

struct InvitationRow {
    Json invitation;
    bool chinese = true;
    qint64 key() const { return jsonInt(jsonField(invitation, "id")); }
    bool operator==(const InvitationRow &) const = default;
};

class InvitationsModel : public KeyedRowsModel<InvitationRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the applications page")
public:
    enum Roles { InvitationIdRole = Qt::UserRole + 1, NameRole, RoleLineRole };
    Q_ENUM(Roles)
    explicit InvitationsModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setInvitations(const std::vector<Json> &invitations, bool chinese);
    std::optional<Json> invitation(qint64 id) const;
};

class DirectoryState : public velmora::ApplicationState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set by the page before it completes.
    Q_PROPERTY(bool workbench READ workbench WRITE setWorkbench NOTIFY changed)
    Q_PROPERTY(bool search READ search WRITE setSearch NOTIFY changed)
    // The colour of matches in names (the theme's primary colour).
    Q_PROPERTY(QColor highlight READ highlight WRITE setHighlight NOTIFY changed)

    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(velmora::DirectoryItemsModel *items READ items CONSTANT)
    Q_PROPERTY(velmora::InvitationsModel *invitations READ invitations CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool synced READ synced NOTIFY changed)
    Q_PROPERTY(QString cursor READ cursor NOTIFY changed)
    Q_PROPERTY(bool hasInvitations READ hasInvitations NOTIFY changed)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY changed)
    // The empty view and its text: not loading, nothing listed, no failure.
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool showLoadMore READ showLoadMore NOTIFY changed)
    // "重试" below the strip: a failure, not loading, nothing running.
    Q_PROPERTY(bool showRetryLoad READ showRetryLoad NOTIFY changed)
    // Whether the pages an item and "申请应用号" open are part of the client.
    Q_PROPERTY(bool itemsOpen READ itemsOpen NOTIFY changed)
    Q_PROPERTY(bool canApply READ canApply NOTIFY changed)
public:
    explicit DirectoryState(QObject *parent = nullptr);
    explicit DirectoryState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;
    // Tests that make the state in C++: starts it as the page would.
    void start();

    bool workbench() const { return m_workbench; }
    void setWorkbench(bool on);
    bool search() const { return m_search; }
    void setSearch(bool on);
    QColor highlight() const { return m_highlight; }
    void setHighlight(const QColor &color);
    QString query() const { return m_query; }
    DirectoryItemsModel *items() const { return m_items; }
    InvitationsModel *invitations() const { return m_invitations; }
    bool loading() const { return m_loading; }
    bool synced() const { return m_synced; }
    QString cursor() const { return m_cursor; }
    bool hasInvitations() const { return m_invitations->rowCount() > 0; }
    bool hasItems() const { return m_items->rowCount() > 0; }
    bool searchIsEmpty() const { return m_search && m_query.trimmed().isEmpty(); }
    bool showEmpty() const;
    QString emptyText() const;
    bool showLoadMore() const { return m_cursor != QLatin1String("0"); }
    bool showRetryLoad() const { return error() && !m_loading && !running(); }
    bool itemsOpen() const;
    bool canApply() const;

    // Loads the first page (superseding any running load) or, with `more`, the next one
    // (ignored while a load runs).
    Q_INVOKABLE void load(bool more = false);
    QCoro::Task<> doLoad(bool more);
    // An edit of the query: drops the list and any load in flight at once.
    Q_INVOKABLE void searchChanged(const QString &text);
    Q_INVOKABLE void searchSubmit(const QString &text);
    // The workbench's field: the text to search when it is submitted.
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void searchFollowing();
    Q_INVOKABLE void openItem(double id);
    Q_INVOKABLE void openApply();
    Q_INVOKABLE void unfollow(double id);
    Q_INVOKABLE void respondInvitation(double id, bool accept);
    // The app bar's back (followed and workbench) and Cancel (search).
    Q_INVOKABLE void close();

    QCoro::Task<> doSearchFollowing();
    QCoro::Task<> doOpenApply();
    QCoro::Task<> doUnfollow(Json item);
    QCoro::Task<> doRespond(Json invitation, bool accept);

Q_SIGNALS:
    void changed();
    // The search page asks its navigator to close it.
    void closeRequested();

private:
    applications::DirectoryMode mode() const;
    void listenToDirectory();
    void show(std::vector<Json> items, bool append);
    Completion reload();

    bool m_workbench = false;
    bool m_search = false;
    bool m_started = false;
    QColor m_highlight = QColor(0x2f, 0x6f, 0xed);
    QString m_query;
    DirectoryItemsModel *m_items;
    InvitationsModel *m_invitations;
    std::vector<Json> m_shown;
    QString m_cursor = QStringLiteral("0");
    bool m_loading = true;
    bool m_synced = false;
    quint64 m_generation = 0;
    std::optional<qint64> m_userId;
};

} // namespace velmora
