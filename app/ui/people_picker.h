#pragma once

// The people picker: a full page for choosing several people out of a list, with a search
// box and an optional name field.

#include "ui/prompts.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class PeopleCandidatesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the people picker")
public:
    enum Roles { IdRole = Qt::UserRole + 1, NameRole, AvatarRole, CheckedRole };
    Q_ENUM(Roles)
    explicit PeopleCandidatesModel(std::vector<PeopleCandidate> candidates, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Marks the rows of these ids as ticked or not (only the changed rows are signalled).
    void setChecked(qint64 id, bool checked);
    const std::vector<PeopleCandidate> &candidates() const { return m_candidates; }

private:
    std::vector<PeopleCandidate> m_candidates;
    std::vector<bool> m_checked;
};

// Candidates whose lower-cased name contains the trimmed, lower-cased query, in order.
class PeopleSearchModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the people picker")
public:
    explicit PeopleSearchModel(QObject *parent = nullptr) : QSortFilterProxyModel(parent) {}
    void setQuery(const QString &query);
    static bool matches(const QString &name, const QString &query);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_needle;
};

class PickPeopleState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by pickPeople")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(bool hasNote READ hasNote CONSTANT)
    Q_PROPERTY(bool danger READ danger CONSTANT)
    Q_PROPERTY(QString nameHint READ nameHint CONSTANT)
    Q_PROPERTY(bool hasNameField READ hasNameField CONSTANT)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QAbstractItemModel *visible READ visible CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool doneEnabled READ doneEnabled NOTIFY selectionChanged)
    Q_PROPERTY(QString doneLabel READ doneLabel NOTIFY selectionChanged)
public:
    static constexpr int kNameMaxLength = 40;

    // `prompts` shows the "too few chosen" toast; may be null.
    PickPeopleState(PeoplePickRequest request, std::shared_ptr<Prompts> prompts, QObject *parent = nullptr);

    QString title() const { return m_request.title; }
    QString note() const { return m_request.note.value_or(QString()); }
    bool hasNote() const { return m_request.note.has_value(); }
    bool danger() const { return m_request.danger; }
    QString nameHint() const { return m_request.nameHint.value_or(QString()); }
    bool hasNameField() const { return m_request.nameHint.has_value(); }
    bool showsEmptyState() const { return m_request.candidates.empty(); }
    QString emptyTitle() const;
    QAbstractItemModel *visible() const { return m_search; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int selectedCount() const { return int(m_selected.size()); }
    bool doneEnabled() const { return !m_selected.empty(); }
    QString doneLabel() const;
    const std::vector<qint64> &selected() const { return m_selected; }

    Q_INVOKABLE bool isSelected(qint64 id) const;
    // Ticking appends the id; unticking removes it (ticking again moves it to the end).
    Q_INVOKABLE void setSelected(qint64 id, bool on);
    // With enough people chosen: the result is kept and `finished` is emitted with it as a
    // map {ids, name}. Otherwise the page stays and a toast says why.
    Q_INVOKABLE void done(const QString &name);
    // The result of Done, none before it.
    const std::optional<PeoplePickResult> &result() const { return m_result; }

signals:
    void queryChanged();
    void selectionChanged();
    void finished(const QVariant &result);

private:
    PeoplePickRequest m_request;
    std::shared_ptr<Prompts> m_prompts;
    PeopleCandidatesModel *m_model;
    PeopleSearchModel *m_search;
    QString m_query;
    std::vector<qint64> m_selected;
    std::optional<PeoplePickResult> m_result;
};

class ViewContext;
// Opens the picker page through the context's prompts; none when left without Done.
QCoro::Task<std::optional<PeoplePickResult>> pickPeople(ViewContext context, PeoplePickRequest request);

// Options of pickPeopleIds beyond the candidates and the title.
struct PickPeopleIdsOptions {
    bool danger = false;
    std::optional<QString> emptyText;
    std::optional<QString> note;
};
// The shared picker of people (or chats) by id: at least one chosen, no name field, no
// message of its own for too few; none when left without a result.
QCoro::Task<std::optional<std::vector<qint64>>> pickPeopleIds(ViewContext context,
                                                              std::vector<PeopleCandidate> candidates,
                                                              QString title, PickPeopleIdsOptions options = {});

// The map a picker page pops with, {ids, name}, and back.
QVariantMap peoplePickResultMap(const PeoplePickResult &result);
// None for anything that is not such a map.
std::optional<PeoplePickResult> peoplePickResultFrom(const QVariant &popped);

} // namespace velmora
