#include "calls/call_controller.h"

namespace velmora {

CallController::CallController(Stream<Json> events, std::shared_ptr<CallJournal> journal,
                               std::shared_ptr<CallMedia> media, std::shared_ptr<Repository> repository,
                               RealtimeSocket *link, AppUser user)
    : m_events(std::move(events)), m_journal(std::move(journal)), m_media(std::move(media)),
      m_repository(std::move(repository)), m_link(link), m_user(std::move(user))
{
}

CallController::~CallController() = default;

void CallController::applyQualities(ShareQuality share, WatchQuality watch)
{
    m_share = share;
    m_watch = watch;
}

void CallController::stopScreenShare()
{
    if (m_disposed || !m_state.value().sharing)
        return;
    CallState next = m_state.value();
    next.sharing = false;
    m_state.setValue(std::move(next));
}

void CallController::dispose()
{
    m_disposed = true;
}

} // namespace velmora
