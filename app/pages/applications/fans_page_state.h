/*
 * Declares the two value types that QML reads as rows and pills, and the element that fills them.
 * The getters build their values on each read from the raw JSON kept by the last load, so there is
 * no second copy to keep in step. Properties are announced in two groups: fieldsChanged for the
 * text fields and canCreate, changed for the rest. A keystroke therefore does not make QML rebuild
 * the rows and pills.
 */
#pragma once

// An application's followers: a page of them at a time, searched by name on submit, filtered
// by one of the application's tags, and the tags made, renamed, deleted, put on and taken off.
// Loads are ordered: only the newest one started changes the page.

#include "core/json/json.h"
#include "ui/page_state.h"

#include <QList>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// One choice in the tag filter. An empty id stands for "All"; otherwise it is the tag's id, to be
// passed to pick.
class FanPillValue {
    Q_GADGET
    QML_VALUE_TYPE(fanPill)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)
public:
    QString id, label;
    bool selected = false;
    bool operator==(const FanPillValue &) const = default;
};

// A follower's row; its tags and the application's tags it lacks as parallel lists.
class FanRowValue {
    Q_GADGET
    QML_VALUE_TYPE(fanRow)
    Q_PROPERTY(QString follow MEMBER follow CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(double seed MEMBER seed CONSTANT)
    Q_PROPERTY(QString line MEMBER line CONSTANT)
    Q_PROPERTY(QStringList tagIds MEMBER tagIds CONSTANT)
    Q_PROPERTY(QStringList tagNames MEMBER tagNames CONSTANT)
    Q_PROPERTY(QStringList otherIds MEMBER otherIds CONSTANT)
    Q_PROPERTY(QStringList otherNames MEMBER otherNames CONSTANT)
public:
    QString follow, name, avatar, line;
    // Derived from the name in FansState::rows, from 0 to 99999.
    double seed = 0;
    // tagIds[i] goes with tagNames[i], and otherIds[i] with otherNames[i]. Append to both lists of
    // a pair together, or names will be shown against the wrong tag.
    QStringList tagIds, tagNames, otherIds, otherNames;
    bool operator==(const FanRowValue &) const = default;
};

class FansState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString manageId READ manageId WRITE setManageId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY fieldsChanged)
    Q_PROPERTY(QString newTag READ newTag WRITE setNewTag NOTIFY fieldsChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY fieldsChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY fieldsChanged)
    Q_PROPERTY(QList<velmora::FanPillValue> pills READ pills NOTIFY changed)
    Q_PROPERTY(bool showRename READ showRename NOTIFY changed)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QList<velmora::FanRowValue> rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showLoadMore READ showLoadMore NOTIFY changed)
public:
    explicit FansState(QObject *parent = nullptr);
    explicit FansState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    // Loading waits until QML has assigned the element's initial properties, so manageId is in
    // place for the first query. Later calls to start do nothing.
    void componentComplete() override { start(); }
    void start();

    QString manageId() const { return m_id; }
    void setManageId(const QString &id);
    bool loading() const { return m_loading; }
    QString title() const;
    QString search() const { return m_search; }
    void setSearch(const QString &text);
    QString newTag() const { return m_newTag; }
    void setNewTag(const QString &text);
    QString renameText() const { return m_rename; }
    void setRenameText(const QString &text);
    // Uses the same trimming as createTag, so a name of spaces alone cannot be sent.
    bool canCreate() const { return !busy() && !m_newTag.trimmed().isEmpty(); }
    QList<FanPillValue> pills() const;
    // Hidden again when a reload no longer lists the selected tag.
    bool showRename() const { return selectedTag().has_value(); }
    // Shown only while there is nothing else to show; a reload keeps the old rows in view instead.
    bool showProgress() const { return m_loading && m_followers.empty(); }
    QString errorText() const;
    // A failed load with no rows shows its error and not the "no followers" text, which would be a
    // false statement.
    bool showEmpty() const { return !m_loading && !m_error && m_followers.empty(); }
    QString emptyTitle() const;
    QString emptyMessage() const;
    QList<FanRowValue> rows() const;
    bool showLoadMore() const { return m_next.has_value(); }
    std::int64_t total() const { return m_total; }
    const std::vector<Json> &followers() const { return m_followers; }
    QString selected() const { return m_selected; }

    // From the start (the refresh button and "重试").
    Q_INVOKABLE void load() { (void)doLoad(false); }
    Q_INVOKABLE void loadMore();
    // Applies the typed name; nothing is loaded if it equals the one already applied.
    Q_INVOKABLE void submitSearch();
    // A tag's id, or "" for all.
    Q_INVOKABLE void pick(const QString &tagId);
    Q_INVOKABLE void createTag();
    Q_INVOKABLE void renameTag();
    Q_INVOKABLE void deleteTag();
    Q_INVOKABLE void assign(const QString &follow, const QString &tagId, bool active);

    // With more set, it continues from m_next and appends; otherwise it starts again and replaces
    // the rows and tags.
    QCoro::Task<> doLoad(bool more);
    // The done argument selects the clean-up after success: "create" empties the new-tag field,
    // "delete" clears the selection and rename text, and anything else does neither.
    QCoro::Task<> command(QString action, Json body, QString done);

Q_SIGNALS:
    void changed();
    void fieldsChanged();

private:
    std::optional<Json> selectedTag() const;

    QString m_id;
    // Set by the first start; from then on manageId can no longer change.
    bool m_started = false;
    // What the user is typing. None of it affects the list until an action uses it.
    QString m_search, m_newTag, m_rename;
    std::vector<Json> m_followers;
    std::vector<Json> m_tags;
    // Cursor of the next page, none when there is no further page. It fits only the query that
    // produced it, so changing a filter must reset it.
    std::optional<QString> m_next;
    // Id of the tag filtered by, empty for "All".
    QString m_selected;
    // The trimmed name the list is filtered by, which may differ from m_search until the next
    // submit.
    QString m_applied;
    std::int64_t m_total = 0;
    // Number of the newest load; a load holding an older number must not change the page.
    int m_generation = 0;
    // True from the beginning, so the page shows progress and not the empty message before the
    // first load.
    bool m_loading = true;
    // The last failure of a load or a command; starting either one clears it.
    std::exception_ptr m_error;
};

} // namespace velmora
