#pragma once

// The account's recently visited web pages, kept as the JSON array "web.recent" in its chat
// store: every pinned page (the earliest pin first), then the 30 newest visits. Nothing here
// adds a page; the list is read, reordered, pinned and pruned. Writes run one at a time, each
// on the previous one's result, and one asked for before a change of account writes nothing.

#include "core/async/shared_result.h"
#include "core/json/json.h"
#include "core/state/providers.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class ChatDatabase;

struct RecentPage {
    QUrl url;      // https with a host
    QString title; // may be empty
    qint64 at = 0; // visit, Unix seconds
    std::optional<qint64> pinnedAt; // Unix milliseconds

    // The lenient reader of one stored element: none unless it is an object with an https
    // "url" that has a host and an integer "at"; a title that is not text is "", a "pinned_at"
    // that is not an integer above 0 leaves it unpinned.
    static std::optional<RecentPage> fromJson(const Json &value);
    Json toJson() const;
    bool pinned() const { return pinnedAt.has_value(); }
    bool operator==(const RecentPage &) const = default;
};

using RecentPageList = QList<RecentPage>;

// Pinned pages by pin time, then at most `kRecentUnpinnedLimit` unpinned ones newest first;
// ties keep their order.
inline constexpr int kRecentUnpinnedLimit = 30;
RecentPageList orderRecentPages(const RecentPageList &pages);
// The stored text's pages in order: none when absent, an empty list for anything but an array;
// malformed JSON throws FormatException.
RecentPageList decodeRecentPages(const std::optional<QString> &stored);
QString encodeRecentPages(const RecentPageList &pages);

class RecentPages : public AsyncNotifier<RecentPageList> {
public:
    static constexpr const char *kKey = "web.recent";
    using Transform = std::function<RecentPageList(RecentPageList)>;

    QCoro::Task<RecentPageList> build(Ref ref) override;
    // Every page with this address goes; completes once written.
    QCoro::Task<> remove(QUrl url);
    // Every page with this address: pinned keeps its pin time (or takes now), unpinned loses it.
    QCoro::Task<> setPinned(QUrl url, bool pinned);
    // Queues a change of the whole list behind the earlier ones; it gives up when the list was
    // rebuilt (another account) or went away meanwhile. A failure is logged, never thrown.
    QCoro::Task<> update(Transform transform);

private:
    static QCoro::Task<> write(std::weak_ptr<AsyncNotifier<RecentPageList>> weak, int generation,
                               std::shared_ptr<ChatDatabase> database, Transform transform);
    std::shared_ptr<RecentPages> current(int generation);

    std::shared_ptr<ChatDatabase> m_database;
    std::optional<SharedResult<>> m_pending;
    int m_generation = 0;
};

extern const AsyncNotifierProvider<RecentPages> recentPagesProvider;

} // namespace velmora
