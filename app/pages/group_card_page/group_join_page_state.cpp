/*
 * Looks up a group code, shows the preview and carries out the page's one button. setCode starts
 * lookUp, which fills m_preview; the text getters and actTask read that preview, so the button
 * does nothing until it is there. A member goes straight to the chat; otherwise actTask joins by
 * code, then either closes the page on a pending request or refreshes the directory and opens the
 * chat. Both ways run inside runBusy.
 */
#include "pages/group_card_page/group_join_page_state.h"

#include "core/api/api_error_text.h"
#include "core/format/format.h"
#include "data/mine.h"
#include "l10n/localized_pick.h"
#include "pages/group_card_page/group_card_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/directory.h"
#include "state/mine.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

GroupJoinPageState::GroupJoinPageState(QObject *parent) : PageState(parent), m_faces(new FacesModel(this)) {}

GroupJoinPageState::GroupJoinPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_faces(new FacesModel(this))
{
}

void GroupJoinPageState::setCode(const QString &code)
{
    // An empty code equals the initial one and does not use up the single start. Once a real code
    // is in, later ones are ignored, so the group cannot change under the preview.
    if (m_started || code == m_code)
        return;
    m_code = code;
    m_started = true;
    (void)lookUp();
}

AsyncFace GroupJoinPageState::face() const
{
    return futureFace(m_preview.has_value(), m_preview.has_value(), Failure(m_error), false);
}

QString GroupJoinPageState::failureText() const
{
    return m_error ? apiErrorText(m_error) : QString();
}

QString GroupJoinPageState::title() const
{
    return m_preview ? group_card::previewTitle(*m_preview) : QString();
}

QString GroupJoinPageState::sharerText() const
{
    return m_preview ? group_card::sharerText(*m_preview) : QString();
}

bool GroupJoinPageState::approvalHint() const
{
    return m_preview && group_card::showsApprovalHint(*m_preview);
}

QString GroupJoinPageState::buttonLabel() const
{
    return m_preview ? group_card::joinButtonLabel(*m_preview) : QString();
}

QCoro::Task<> GroupJoinPageState::lookUp()
{
    // A retry raises the number, so the answer to an earlier lookup is dropped even when it
    // arrives last.
    const int generation = ++m_generation;
    m_error = nullptr;
    m_preview.reset();
    emit changed();
    QPointer<GroupJoinPageState> self(this);
    const auto repository = read(mineRepositoryProvider);
    try {
        QCoro::Task<GroupPreview> looking = repository->lookupGroupCode(m_code);
        GroupPreview preview = co_await std::move(looking);
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        // The faces are filled in before the preview is set and announced, so the page does not
        // show a new title beside old faces.
        QList<MemberFace> faces;
        for (const GroupFace &f : preview.faces)
            faces.push_back({f.id, f.name, f.avatar});
        self->m_faces->setFaces(faces);
        self->m_preview = std::move(preview);
    } catch (...) {
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        self->m_error = std::current_exception();
    }
    emit self->changed();
}

QCoro::Task<> GroupJoinPageState::actTask()
{
    if (!m_preview)
        co_return;
    QPointer<GroupJoinPageState> self(this);
    if (m_preview->joined) {
        // The id is copied out because a retry resets m_preview, which the step must not depend
        // on.
        const qint64 roomId = m_preview->roomId;
        auto open = [self, roomId]() -> QCoro::Task<> {
            // The check sits inside the step, so a bad id throws within runBusy and before any
            // navigation.
            const qint64 room = group_card::chatRoomOf(roomId);
            if (self && self->mounted())
                self->openChat(room);
            co_return;
        };
        co_await runBusy(std::move(open));
        co_return;
    }
    const ViewContext context = ViewContext::of(*this);
    const auto repository = read(mineRepositoryProvider);
    const auto directory = notifier(directoryProvider);
    // The step captures what it needs by value and the page only as a QPointer, since the page may
    // be gone when the answer comes.
    auto join = [self, context, repository, directory, code = m_code]() -> QCoro::Task<> {
        const GroupJoinResult result = co_await repository->joinGroupByCode(code);
        if (!self || !self->mounted())
            co_return;
        // Pending is handled before the room id is looked at, so an answer that only confirms a
        // request does not have to carry a valid room.
        if (result.pending) {
            if (context.prompts())
                context.prompts()->toast(localizedPick("已发送入群申请，等待群主或管理员确认",
                                                       "Request sent. The owner or an admin will confirm it."));
            emit self->closeRequested();
            co_return;
        }
        const qint64 room = group_card::chatRoomOf(result.roomId);
        // The refresh is awaited first, so the chat opens on a directory read after the join.
        co_await directory->refresh();
        // The page may have closed during the refresh; the join stands, and only the navigation is
        // skipped.
        if (self && self->mounted())
            self->openChat(room);
    };
    co_await runBusy(std::move(join));
}

void GroupJoinPageState::openChat(qint64 roomId)
{
    // Pages pushed on the navigator lie above the routed ones, so they are popped first; otherwise
    // the chat would open beneath them.
    if (const std::shared_ptr<Navigator> navigator = read(navigatorProvider))
        navigator->popToRoot();
    if (const std::shared_ptr<Router> router = read(routerProvider))
        router->go(chatRoutePath(roomId));
}

} // namespace velmora
