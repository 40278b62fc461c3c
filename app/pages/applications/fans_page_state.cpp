/*
 * Keeps the followers page in step with the service. Edits to the fields only change local text;
 * submitSearch, pick, loadMore and load start doLoad, which queries with the applied name, the
 * selected tag and, when continuing, the cursor. The tag actions build a body and hand it to
 * command, which sends it and then reloads the first page, so tags, counts and versions are read
 * afresh. Both coroutines can outlive the object, so they check a QPointer after waiting before
 * they touch its members.
 */
#include "pages/applications/fans_page_state.h"

#include "core/format/labels.h"
#include "data/application_command.h"
#include "data/applications_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "pages/applications/fans_rules.h"
#include "pages/applications/team_rules.h"
#include "state/applications.h"

#include <QPointer>

namespace velmora {

namespace {

QString fansText(const char *zh, const char *en)
{
    return localizedPick(QString::fromUtf8(zh), QString::fromUtf8(en));
}

QString idText(const Json &object, const char *key)
{
    return jsonText(jsonField(object, key));
}

} // namespace

FansState::FansState(QObject *parent) : PageState(parent)
{
    connect(this, &PageState::busyChanged, this, &FansState::changed);
    // canCreate depends on busy() but is announced through fieldsChanged, so a busy change has to
    // raise that signal as well; otherwise the button would keep its old state.
    connect(this, &PageState::busyChanged, this, &FansState::fieldsChanged);
}

FansState::FansState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &FansState::changed);
    connect(this, &PageState::busyChanged, this, &FansState::fieldsChanged);
}

void FansState::start()
{
    if (m_started)
        return;
    m_started = true;
    load();
}

void FansState::setManageId(const QString &id)
{
    // The id is fixed once loading has started, so the followers, tags and cursor held here cannot
    // belong to different applications.
    if (m_started || m_id == id)
        return;
    m_id = id;
    Q_EMIT changed();
}

// Typing does not query. The text takes effect when submitSearch copies it to m_applied.
void FansState::setSearch(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    Q_EMIT fieldsChanged();
}

void FansState::setNewTag(const QString &text)
{
    if (m_newTag == text)
        return;
    m_newTag = text;
    Q_EMIT fieldsChanged();
}

void FansState::setRenameText(const QString &text)
{
    if (m_rename == text)
        return;
    m_rename = text;
    Q_EMIT fieldsChanged();
}

QString FansState::title() const
{
    return appShowsChinese() ? QStringLiteral("粉丝总数 ") + QString::number(m_total)
                             : QString::number(m_total) + QStringLiteral(" followers");
}

// Finds the tag by id in the latest list and returns a copy. There is none when "All" is chosen or
// when the tag has gone from the list, and the rename and delete actions then send nothing.
std::optional<Json> FansState::selectedTag() const
{
    if (m_selected.isEmpty())
        return std::nullopt;
    for (const Json &tag : m_tags)
        if (idText(tag, "id") == m_selected)
            return tag;
    return std::nullopt;
}

QList<FanPillValue> FansState::pills() const
{
    // The first pill has an empty id, which is what pick expects for "All" and what an empty
    // m_selected means.
    QList<FanPillValue> out{{QString(), fansText("全部", "All"), m_selected.isEmpty()}};
    for (const Json &tag : m_tags) {
        const QString id = idText(tag, "id");
        // The label joins name and count: a tag "VIP" with count 3 shows "VIP 3".
        out.append({id, jsonText(jsonField(tag, "name")) + QLatin1Char(' ') + QString::number(jsonInt(jsonField(tag, "count"))),
                    id == m_selected});
    }
    return out;
}

QString FansState::errorText() const
{
    return m_error ? moduleErrorText(AppLocalizations::of(), m_error) : QString();
}

QString FansState::emptyTitle() const
{
    // Either filter is enough for "No matches". These are the filters sent with the query, not the
    // text being typed.
    return !m_applied.isEmpty() || !m_selected.isEmpty() ? fansText("没有匹配的粉丝", "No matches")
                                                         : fansText("暂无粉丝", "No followers yet");
}

QString FansState::emptyMessage() const
{
    // The tag message is for a tag alone; when a name is applied too, the advice to try another
    // name wins.
    if (!m_selected.isEmpty() && m_applied.isEmpty())
        return fansText("这个标签下还没有粉丝。", "Nobody with this tag yet.");
    if (!m_applied.isEmpty())
        return fansText("换个昵称试试。", "Try another name.");
    return fansText("用户扫描关注二维码后会出现在这里。", "People appear here after following your QR code.");
}

QList<FanRowValue> FansState::rows() const
{
    const bool chinese = appShowsChinese();
    QList<FanRowValue> out;
    for (const Json &follower : m_followers) {
        FanRowValue row;
        row.follow = idText(follower, "follow");
        row.name = jsonText(jsonField(follower, "name"));
        row.avatar = jsonText(jsonField(follower, "avatar"));
        // Gives a number from 0 to 99999 that depends on the name alone, so followers with the
        // same name share a seed.
        row.seed = double(qHash(row.name) % 100000);
        row.line = applications::followerLine(follower, chinese);
        for (const Json &tag : castJsonMaps(jsonField(follower, "tags"))) {
            row.tagIds << idText(tag, "id");
            row.tagNames << jsonText(jsonField(tag, "name"));
        }
        // Collects the application's tags this follower lacks, compared by id, so two tags with
        // equal names stay distinct.
        for (const Json &tag : m_tags)
            if (!row.tagIds.contains(idText(tag, "id"))) {
                row.otherIds << idText(tag, "id");
                row.otherNames << jsonText(jsonField(tag, "name"));
            }
        out.append(std::move(row));
    }
    return out;
}

// --- Loading ------------------------------------------------------------------------------------

void FansState::loadMore()
{
    // Without a cursor the query would ask for the first page again and append it a second time.
    // The loading check stops a double press from appending the same page twice.
    if (m_next && !m_loading)
        (void)doLoad(true);
}

QCoro::Task<> FansState::doLoad(bool more)
{
    // Each load takes the next number before it waits. If load 2 starts while load 1 is waiting,
    // the answer to 1 finds 1 != 2 and is dropped, whichever order the answers arrive in.
    const int generation = ++m_generation;
    const QPointer<FansState> self(this);
    m_loading = true;
    m_error = nullptr;
    Q_EMIT changed();
    // Built before waiting, from m_applied and not m_search, so text typed meanwhile cannot alter
    // the request.
    const Json query = applications::fansQuery(m_id, m_applied, m_selected, more ? m_next : std::nullopt);
    try {
        auto asking = read(applicationsRepositoryProvider)->get(QStringLiteral("fans"), query);
        const Json answer = co_await std::move(asking);
        // Only the newest load changes the page.
        if (!self || !mounted() || generation != m_generation)
            co_return;
        applications::FansPage page = applications::readFansAnswer(answer);
        // A further page extends the rows and leaves the tags alone; a fresh load replaces both.
        if (more)
            m_followers.insert(m_followers.end(), page.list.begin(), page.list.end());
        else {
            m_followers = std::move(page.list);
            m_tags = std::move(page.tags);
        }
        m_next = page.next;
        // This has to follow the update of the rows: without a total in the answer, it counts
        // everything loaded so far, including the page just added.
        m_total = page.total.value_or(std::int64_t(m_followers.size()));
        // Needs the new m_tags in place. A selected tag that the service no longer lists falls
        // back to "All".
        if (!m_selected.isEmpty() && !selectedTag())
            m_selected.clear();
    } catch (...) {
        // A late failure of a superseded load is dropped as well. m_loading stays true in that
        // case, because the newer load is the one that clears it.
        if (!self || !mounted() || generation != m_generation)
            co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    Q_EMIT changed();
}

void FansState::submitSearch()
{
    const QString text = m_search.trimmed();
    // Compares trimmed text, so submitting " ann " after "ann" does not load again.
    if (text == m_applied)
        return;
    m_applied = text;
    // The cursor belongs to the previous query. Dropping it now hides "load more" and keeps the
    // old cursor from being used with the new name if this load fails.
    m_next.reset();
    (void)doLoad(false);
}

void FansState::pick(const QString &tagId)
{
    // The selection is held still while a command runs.
    if (busy() || tagId == m_selected)
        return;
    QString name;
    for (const Json &tag : m_tags)
        if (idText(tag, "id") == tagId)
            name = jsonText(jsonField(tag, "name"));
    // Prefills the rename field with the picked tag's name; for "All" no tag matches, so the field
    // is emptied.
    setRenameText(name);
    m_selected = tagId;
    m_next.reset();
    Q_EMIT changed();
    (void)doLoad(false);
}

// --- Tag commands -------------------------------------------------------------------------------

QCoro::Task<> FansState::command(QString action, Json body, QString done)
{
    // A second command is dropped, not queued. The parameters are taken by value because the
    // caller's arguments may be gone once the coroutine has suspended.
    if (busy())
        co_return;
    m_error = nullptr;
    Q_EMIT changed();
    const QPointer<FansState> self(this);
    // The shared pointer is captured by the step, so the repository stays alive while the command
    // is being sent, even if the page is closed.
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    // A new key each press: a failure is shown, never resent.
    const ApplicationCommand sent(action, std::move(body));
    BusyAction step = [self, repository, sent, done]() -> QCoro::Task<> {
        auto sending = repository->run(sent);
        co_await std::move(sending);
        if (!self || !self->mounted())
            co_return;
        // Reached only when run() did not throw, so a failed creation keeps the typed name for
        // another try. Rename and assign pass an empty done and go straight to the reload.
        if (done == QLatin1String("create"))
            self->setNewTag(QString());
        if (done == QLatin1String("delete")) {
            // Must come before the reload, which would otherwise filter by the tag just deleted.
            self->m_selected.clear();
            self->setRenameText(QString());
        }
        // doLoad catches its own errors, so a failed reload is shown as a load error and not as a
        // failure of the command, which has already gone through.
        auto loading = self->doLoad(false);
        co_await std::move(loading);
    };
    BusyErrorHandler failed = [self](std::exception_ptr error) {
        self->m_error = std::move(error);
        Q_EMIT self->changed();
    };
    auto running = runBusy(std::move(step), QVariant(), std::move(failed));
    co_await std::move(running);
}

void FansState::createTag()
{
    // Repeats the button's condition, so a call made while busy or with a blank name sends
    // nothing.
    if (!canCreate())
        return;
    Json body = Json::object();
    body["id"] = applications::managementIdValue(m_id);
    body["name"] = m_newTag.trimmed().toStdString();
    (void)command(QStringLiteral("fan_tag"), std::move(body), QStringLiteral("create"));
}

void FansState::renameTag()
{
    const std::optional<Json> tag = selectedTag();
    if (!tag)
        return;
    Json body = Json::object();
    body["id"] = applications::managementIdValue(m_id);
    body["tag_id"] = m_selected.toStdString();
    // The version comes from the last loaded tag list, which is one reason command reloads after
    // each success.
    body["version"] = applications::fanTagVersion(*tag);
    body["name"] = m_rename.trimmed().toStdString();
    (void)command(QStringLiteral("fan_tag_rename"), std::move(body), QString());
}

void FansState::deleteTag()
{
    const std::optional<Json> tag = selectedTag();
    if (!tag)
        return;
    Json body = Json::object();
    body["id"] = applications::managementIdValue(m_id);
    body["tag_id"] = m_selected.toStdString();
    body["version"] = applications::fanTagVersion(*tag);
    (void)command(QStringLiteral("fan_tag_delete"), std::move(body), QStringLiteral("delete"));
}

// One command both puts a tag on and takes it off: active is sent as the number 1 or 0, not as a
// boolean.
void FansState::assign(const QString &follow, const QString &tagId, bool active)
{
    if (follow.isEmpty() || tagId.isEmpty())
        return;
    Json body = Json::object();
    body["id"] = applications::managementIdValue(m_id);
    body["follow"] = follow.toStdString();
    body["tag_id"] = tagId.toStdString();
    body["active"] = active ? 1 : 0;
    (void)command(QStringLiteral("fan_tag_assign"), std::move(body), QString());
}

} // namespace velmora
