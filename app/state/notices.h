#pragma once

// Service notices as screen state: newest first, the badge summary, and whether the
// chat list's notices row is hidden. Reloads whenever a "notice." row of the account's
// store changes; read marks are made locally at once and sent to the service in batches
// whenever the link is online.

#include "core/state/providers.h"
#include "data/notices.h"

#include <QList>
#include <cstdint>
#include <memory>

namespace velmora {

struct NoticeState {
    NoticeSummary summary;
    QList<ServiceNotice> items; // newest first
    bool hidden = false;
    bool operator==(const NoticeState &) const = default;
};

class NoticeController : public Notifier<NoticeState> {
public:
    static constexpr int kReadBatch = 100;

    NoticeState build(Ref &ref) override;
    QCoro::Task<> reload();
    // Marks the notices read on this device, reloads, and starts sending the marks.
    // Virtual so that page tests can hold or refuse a mark.
    virtual QCoro::Task<> markRead(QList<std::int64_t> ids);
    // Clears the list on this device (the row hides until a new notice arrives).
    QCoro::Task<> clear();
    // Sends queued read marks while the link is online; failures leave them queued.
    QCoro::Task<> flushReadReceipts();
    bool isFlushing() const { return m_flushingBuild != 0 && m_flushingBuild == m_build; }

private:
    void queueReload();
    QCoro::Task<> runReloads();

    int m_queuedReloads = 0;
    bool m_reloading = false;
    // Builds so far; a flush belongs to the build that started it.
    std::uint64_t m_build = 0;
    std::uint64_t m_flushingBuild = 0;
};

extern const Provider<std::shared_ptr<NoticeRepository>> noticeRepositoryProvider;
extern const NotifierProvider<NoticeController> noticesProvider;

} // namespace velmora
