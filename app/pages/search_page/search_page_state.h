#pragma once

// The search page's state: the query as typed, the message results of the store for the
// last settled query, and the three result sections (contacts, group chats, messages) built
// from them on every change. A store answer for a query that is no longer the one typed is
// dropped.

#include "data/app_user.h"
#include "data/chat_models.h"
#include "state/room_directory.h"
#include "ui/page_state.h"

#include <QAbstractListModel>
#include <QColor>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmora {

// One line of the results: a caption, a contact, a group, a message or "Show more".
struct SearchRow {
    enum class Type { Caption, Contact, Group, Message, More };
    Type type = Type::Caption;
    int group = 0;       // SearchPageState::Group
    QString title;       // rich text (escaped) for results, plain for captions
    QString subtitle;    // rich text (escaped)
    QString time;
    QString avatarKind;  // "person" or "group"
    QString avatarName;
    double avatarSeed = 0;
    QString avatarUrl;
    QVariantList faces;
    std::optional<qint64> room; // the room to open
    QString entryKey;           // a message's entry
    qint64 userId = 0;          // a contact's user
    QString personName;         // a contact's own name
};

class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the search page")
public:
    enum Roles {
        TypeRole = Qt::UserRole + 1,
        GroupRole,
        TitleRole,
        SubtitleRole,
        TimeRole,
        AvatarKindRole,
        AvatarNameRole,
        AvatarSeedRole,
        AvatarUrlRole,
        FacesRole,
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<SearchRow> rows);
    const std::vector<SearchRow> &rows() const { return m_rows; }

private:
    std::vector<SearchRow> m_rows;
};

class SearchPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool noResults READ noResults NOTIFY changed)
    Q_PROPERTY(QString noResultsText READ noResultsText NOTIFY changed)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY changed)
    Q_PROPERTY(velmora::SearchResultsModel *results READ results CONSTANT)

public:
    enum class Group { Contacts, Groups, Messages };
    Q_ENUM(Group)
    enum class RowType { Caption, Contact, GroupChat, Message, More };
    Q_ENUM(RowType)

    explicit SearchPageState(QObject *parent = nullptr);
    explicit SearchPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString query() const { return m_query; }
    bool loading() const { return !m_query.isEmpty() && m_query != m_searchedText; }
    bool noResults() const;
    QString noResultsText() const;
    QColor highlightColor() const { return m_highlight; }
    void setHighlightColor(const QColor &color);
    SearchResultsModel *results() const { return m_results; }
    const QList<ChatEntry> &messages() const { return m_messages; }

    // Every edit of the field.
    Q_INVOKABLE void changed(const QString &text);
    // Once typing has paused.
    Q_INVOKABLE void searched(const QString &text);
    Q_INVOKABLE void showMore(int group);
    Q_INVOKABLE void activate(int row);

    QCoro::Task<> runSearch(QString text);

signals:
    void changed();

private:
    void init();
    void rebuild();
    void openRoom(qint64 room);

    QString m_query;
    QList<ChatEntry> m_messages;
    QString m_searchedText;
    QSet<int> m_expanded;
    QColor m_highlight = QColor(QStringLiteral("#3a6df0"));
    QList<Contact> m_contacts;
    RoomDirectory m_directory;
    bool m_haveDirectory = false;
    std::int64_t m_me = 0;
    AppUser m_user;
    SearchResultsModel *m_results = nullptr;
    int m_counts[3] = {0, 0, 0};
};

} // namespace velmora
