/*
 * Reads the stored list of visited pages, puts it in order, and rewrites it whole for each change.
 * A change is a function from list to list: update queues it, write applies it to the list the
 * notifier then holds, reorders, stores and publishes the result. The generation counter ties a
 * queued change to the build it was asked under, and m_pending is the tail of the queue. Storage
 * failures end in the log, so callers see an empty or unchanged list rather than an exception.
 */
#include "state/recent_pages.h"

#include "core/api/format_exception.h"
#include "core/format/format.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"

#include <QLoggingCategory>
#include <algorithm>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcRecentPages, "velmora.state.recent_pages")

void logFailure(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    qCWarning(lcRecentPages).noquote() << QStringLiteral("Recent pages: ") + text;
}

} // namespace

std::optional<RecentPage> RecentPage::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const QUrl url(jsonText(jsonField(value, "url")), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const std::optional<std::int64_t> at = jsonInteger(jsonField(value, "at"));
    if (!at || url.scheme() != QLatin1StringView("https") || url.host().isEmpty())
        return std::nullopt;
    RecentPage page;
    page.url = url;
    page.at = *at;
    const Json &title = jsonField(value, "title");
    if (title.is_string())
        page.title = toQString(title.get<std::string>());
    const std::optional<std::int64_t> pinnedAt = jsonInteger(jsonField(value, "pinned_at"));
    if (pinnedAt && *pinnedAt > 0)
        page.pinnedAt = *pinnedAt;
    return page;
}

Json RecentPage::toJson() const
{
    Json json = Json::object();
    // Encoded: what is stored reads back as the same address under any parser.
    json["url"] = velmora::toJson(url.toString(QUrl::FullyEncoded));
    json["title"] = velmora::toJson(title);
    json["at"] = at;
    // An unpinned page is written with an explicit null, which fromJson reads back as no pin.
    json["pinned_at"] = pinnedAt ? Json(*pinnedAt) : Json(nullptr);
    return json;
}

RecentPageList orderRecentPages(const RecentPageList &pages)
{
    RecentPageList pinned;
    RecentPageList unpinned;
    for (const RecentPage &page : pages)
        (page.pinned() ? pinned : unpinned).append(page);
    // The comparator dereferences pinnedAt without a test, which holds because only pages with a
    // pin time were put in this list.
    std::stable_sort(pinned.begin(), pinned.end(),
                     [](const RecentPage &a, const RecentPage &b) { return *a.pinnedAt < *b.pinnedAt; });
    std::stable_sort(unpinned.begin(), unpinned.end(),
                     [](const RecentPage &a, const RecentPage &b) { return a.at > b.at; });
    // The cut must follow the sort so that it drops the oldest visits: of 32 unpinned pages the
    // two with the smallest `at` go, however many pinned ones there are.
    if (unpinned.size() > kRecentUnpinnedLimit)
        unpinned.resize(kRecentUnpinnedLimit);
    return pinned + unpinned;
}

RecentPageList decodeRecentPages(const std::optional<QString> &stored)
{
    // An absent value is read as "[]", so an account with nothing stored yet gets an empty list
    // and not a parse failure.
    const Json list = parseJson(stored.value_or(QStringLiteral("[]")));
    if (list.is_discarded())
        throw FormatException(QStringLiteral("web.recent is not valid JSON"));
    RecentPageList pages;
    if (!list.is_array())
        return pages;
    // An element that fromJson refuses is skipped alone; its neighbours are kept.
    for (const Json &element : list)
        if (std::optional<RecentPage> page = RecentPage::fromJson(element))
            pages.append(std::move(*page));
    return pages;
}

QString encodeRecentPages(const RecentPageList &pages)
{
    Json list = Json::array();
    for (const RecentPage &page : pages)
        list.push_back(page.toJson());
    return compactJsonText(list);
}

QCoro::Task<RecentPageList> RecentPages::build(Ref ref)
{
    // Raised at the start of a build and again on its disposal, so a number captured by an earlier
    // update no longer matches.
    ++m_generation;
    // Weak, so that the dispose callback does not itself keep the notifier alive.
    std::weak_ptr<AsyncNotifier<RecentPageList>> weak = weak_from_this();
    // A write asked for under this build gives up once it is gone.
    ref.onDispose([weak] {
        if (auto self = weak.lock())
            ++static_cast<RecentPages &>(*self).m_generation;
    });
    m_database = ref.watch(chatDatabaseProvider);
    const std::shared_ptr<ChatDatabase> database = m_database;
    if (!database)
        co_return RecentPageList{};
    try {
        const std::optional<QString> stored = co_await database->readValue(QString::fromLatin1(kKey));
        co_return orderRecentPages(decodeRecentPages(stored));
    } catch (...) {
        logFailure(std::current_exception());
    }
    // Unreadable: shown empty, and left as it is until the next change is written.
    co_return RecentPageList{};
}

QCoro::Task<> RecentPages::remove(QUrl url)
{
    Transform transform = [url](RecentPageList pages) {
        pages.removeIf([&url](const RecentPage &page) { return page.url == url; });
        return pages;
    };
    co_await update(std::move(transform));
}

QCoro::Task<> RecentPages::setPinned(QUrl url, bool pinned)
{
    Transform transform = [url, pinned](RecentPageList pages) {
        // The clock is read when the change runs, not when it was asked for, and once for the
        // whole list, so duplicates of one address pinned together get equal times and keep their
        // order.
        const qint64 now = Clock::system().nowMs();
        for (RecentPage &page : pages) {
            if (page.url != url)
                continue;
            if (!pinned)
                page.pinnedAt.reset();
            else if (!page.pinnedAt)
                page.pinnedAt = now;
        }
        return pages;
    };
    co_await update(std::move(transform));
}

QCoro::Task<> RecentPages::update(Transform transform)
{
    // Everything the change needs is taken before the first wait. From the wait on, the notifier
    // may be gone, so the code below uses only these locals and the static write.
    const std::weak_ptr<AsyncNotifier<RecentPageList>> weak = weak_from_this();
    const int generation = m_generation;
    const std::shared_ptr<ChatDatabase> database = m_database;
    const std::optional<SharedResult<>> previous = m_pending;
    SharedResult<> mine;
    // Becomes the new tail before waiting on the old one, so that a later call queues behind this
    // change and not beside it.
    m_pending = mine;
    if (previous)
        co_await *previous;
    try {
        co_await write(weak, generation, database, std::move(transform));
    } catch (...) {
        logFailure(std::current_exception());
    }
    // Reached after a failure as well, since the catch swallows it; left unresolved, this would
    // block each change queued behind it.
    mine.resolve();
}

std::shared_ptr<RecentPages> RecentPages::current(int generation)
{
    // The base class hands out a pointer to itself, hence the cast; a null answer means the list
    // was rebuilt since the caller noted its generation.
    return m_generation == generation ? std::static_pointer_cast<RecentPages>(shared_from_this()) : nullptr;
}

QCoro::Task<> RecentPages::write(std::weak_ptr<AsyncNotifier<RecentPageList>> weak, int generation,
                                 std::shared_ptr<ChatDatabase> database, Transform transform)
{
    // Alive and still the same build, checked after every wait.
    const auto alive = [&weak, generation]() -> std::shared_ptr<RecentPages> {
        const auto self = weak.lock();
        return self ? static_cast<RecentPages &>(*self).current(generation) : nullptr;
    };
    std::shared_ptr<RecentPages> self = alive();
    if (!self)
        co_return;
    QCoro::Task<RecentPageList> loading = self->future();
    // Let go before waiting, so that a queued change does not prolong the notifier's life; alive()
    // takes it again afterwards.
    self.reset();
    const RecentPageList before = co_await std::move(loading);
    if (!alive())
        co_return;
    // Ordering again after the transform moves a newly pinned page to its place and applies the
    // limit to a newly unpinned one.
    const RecentPageList next = orderRecentPages(transform(before));
    // Stored before it is published: if putValue throws, setData is not reached and the list shown
    // stays as it was. Without a database the change is only published.
    if (database)
        co_await database->putValue(QString::fromLatin1(kKey), encodeRecentPages(next));
    self = alive();
    if (!self)
        co_return;
    self->setData(next);
}

const AsyncNotifierProvider<RecentPages> recentPagesProvider{"recentPagesProvider"};

} // namespace velmora
