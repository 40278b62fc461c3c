/*
 * Lets the user tick several people in a searchable list and returns their ids in the order
 * ticked. PickPeopleState holds the selection and mirrors each change into PeopleCandidatesModel,
 * whose rows PeopleSearchModel filters by name, so ticks survive a change of query. Its done
 * method stores the result and emits it as a map, which peoplePickResultFrom turns back into a
 * PeoplePickResult. The pickPeople functions at the end are the callers' way in, through the
 * context's prompts.
 */
#include "ui/people_picker.h"

#include "l10n/localized_pick.h"
#include "ui/view_context.h"

#include <algorithm>

namespace velmora {

// The tick flags run parallel to the candidates, one per row. They are sized from the member, not
// the parameter, which has already been moved from by then.
PeopleCandidatesModel::PeopleCandidatesModel(std::vector<PeopleCandidate> candidates, QObject *parent)
    : QAbstractListModel(parent), m_candidates(std::move(candidates)), m_checked(m_candidates.size(), false)
{
}

int PeopleCandidatesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_candidates.size());
}

QVariant PeopleCandidatesModel::data(const QModelIndex &index, int role) const
{
    // The vectors below are indexed without a bounds check, so an invalid or out-of-range index
    // has to stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PeopleCandidate &c = m_candidates[size_t(index.row())];
    switch (role) {
    case IdRole:
        return c.id;
    case Qt::DisplayRole:
    case NameRole:
        return c.name;
    case AvatarRole:
        return c.avatar;
    case CheckedRole:
        return bool(m_checked[size_t(index.row())]);
    default:
        return {};
    }
}

QHash<int, QByteArray> PeopleCandidatesModel::roleNames() const
{
    return {{IdRole, "personId"}, {NameRole, "name"}, {AvatarRole, "avatar"}, {CheckedRole, "checked"}};
}

void PeopleCandidatesModel::setChecked(qint64 id, bool checked)
{
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        // The loop does not stop at the first match, so candidates sharing an id are ticked
        // together; rows already in the wanted state emit nothing.
        if (m_candidates[i].id != id || m_checked[i] == checked)
            continue;
        m_checked[i] = checked;
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, {CheckedRole});
    }
}

// The same rule as filterAcceptsRow, for a plain name without a model: " AN " finds "Joanna", and
// a blank query matches every name.
bool PeopleSearchModel::matches(const QString &name, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || name.toLower().contains(needle);
}

void PeopleSearchModel::setQuery(const QString &query)
{
    const QString needle = query.trimmed().toLower();
    // Compared after trimming and lower-casing, so going from "an" to "An " does not run the
    // filter again.
    if (needle == m_needle)
        return;
    m_needle = needle;
    invalidateFilter();
}

bool PeopleSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_needle.isEmpty())
        return true;
    const QModelIndex at = sourceModel()->index(sourceRow, 0, sourceParent);
    return at.data(PeopleCandidatesModel::NameRole).toString().toLower().contains(m_needle);
}

// Initial ids go through setSelected, so its rules hold here too: they keep the order of the
// request, repeats count once and the maximum applies. Ids that are not among the candidates are
// dropped. With candidates 5, 7, 9, initial 9, 4, 5, 7 and a maximum of 2, the selection is 9, 5.
PickPeopleState::PickPeopleState(PeoplePickRequest request, std::shared_ptr<Prompts> prompts, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_prompts(std::move(prompts)),
      m_model(new PeopleCandidatesModel(m_request.candidates, this)), m_search(new PeopleSearchModel(this))
{
    m_search->setSourceModel(m_model);
    for (const qint64 id : m_request.initial)
        for (const PeopleCandidate &c : m_request.candidates)
            if (c.id == id)
                setSelected(id, true);
}

QString PickPeopleState::emptyTitle() const
{
    return m_request.emptyText.value_or(localizedPick("没有匹配的结果", "No matches"));
}

void PickPeopleState::setQuery(const QString &query)
{
    // The raw text is compared here, so a typed space still emits queryChanged although the filter
    // stays as it is.
    if (query == m_query)
        return;
    m_query = query;
    m_search->setQuery(query);
    emit queryChanged();
}

QString PickPeopleState::doneLabel() const
{
    if (m_selected.empty())
        return localizedPick("完成", "Done");
    const QString n = QString::number(m_selected.size());
    return localizedPick(QStringLiteral("完成（%1）").arg(n), QStringLiteral("Done (%1)").arg(n));
}

bool PickPeopleState::isSelected(qint64 id) const
{
    return std::find(m_selected.begin(), m_selected.end(), id) != m_selected.end();
}

void PickPeopleState::setSelected(qint64 id, bool on)
{
    const auto at = std::find(m_selected.begin(), m_selected.end(), id);
    // Nothing to do when the id is already in the wanted state. This also keeps duplicates out and
    // ensures that the erase below has a real element.
    if (on == (at != m_selected.end()))
        return;
    // The maximum limits ticking only; unticking stays possible when it is reached, and a refused
    // tick emits no signal.
    if (on && m_request.maximum && int(m_selected.size()) >= *m_request.maximum)
        return;
    if (on)
        m_selected.push_back(id);
    else
        m_selected.erase(at);
    m_model->setChecked(id, on);
    emit selectionChanged();
}

void PickPeopleState::done(const QString &name)
{
    // The button is enabled from one ticked person on, so a minimum of 2 with one ticked gets this
    // far and is answered by the toast.
    if (int(m_selected.size()) < m_request.minimum) {
        if (m_prompts)
            m_prompts->toast(m_request.minimumText.value_or(localizedPick("发送失败", "Not sent")));
        return;
    }
    // Stored before the signal, so a slot on finished can already read result(). The name is kept
    // only when the request asked for a name field.
    m_result = PeoplePickResult{m_selected, hasNameField() ? name.trimmed() : QString()};
    emit finished(peoplePickResultMap(*m_result));
}

QVariantMap peoplePickResultMap(const PeoplePickResult &result)
{
    QVariantList ids;
    for (qint64 id : result.ids)
        ids.push_back(id);
    return {{QStringLiteral("ids"), ids}, {QStringLiteral("name"), result.name}};
}

QCoro::Task<std::optional<PeoplePickResult>> pickPeople(ViewContext context, PeoplePickRequest request)
{
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return std::nullopt;
    co_return co_await prompts->pickPeople(std::move(request));
}

QCoro::Task<std::optional<std::vector<qint64>>> pickPeopleIds(ViewContext context,
                                                              std::vector<PeopleCandidate> candidates,
                                                              QString title, PickPeopleIdsOptions options)
{
    PeoplePickRequest request;
    request.title = std::move(title);
    request.candidates = std::move(candidates);
    request.note = std::move(options.note);
    request.emptyText = std::move(options.emptyText);
    // No nameHint is set, so the picker has no name field and the ids are all there is to return.
    request.minimum = 1;
    request.danger = options.danger;
    std::optional<PeoplePickResult> picked = co_await pickPeople(std::move(context), std::move(request));
    // An empty choice counts as none, so a caller that gets a list can rely on at least one id.
    if (!picked || picked->ids.empty())
        co_return std::nullopt;
    co_return std::move(picked->ids);
}

std::optional<PeoplePickResult> peoplePickResultFrom(const QVariant &popped)
{
    if (popped.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // The ids entry is what marks a picker result; a missing name just reads as empty.
    const QVariantMap m = popped.toMap();
    if (!m.contains(QStringLiteral("ids")))
        return std::nullopt;
    PeoplePickResult result;
    for (const QVariant &id : m.value(QStringLiteral("ids")).toList())
        result.ids.push_back(id.toLongLong());
    result.name = m.value(QStringLiteral("name")).toString();
    return result;
}

} // namespace velmora
