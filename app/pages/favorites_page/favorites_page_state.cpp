/*
 * Runs the favourites list: a list model, paged loading by kind and search text, thumbnails, and
 * the actions on a row. typed(), filter(), refresh() and scrolled() all lead to load(), where a
 * generation counter lets only the newest list fill the model. The model asks for a thumbnail when
 * a row's picture is first read; the page resolves it and hands it back through setPicture(). A
 * deletion, from the action sheet or the detail page, removes the row and lowers the usage figure
 * without a reload.
 */
#include "pages/favorites_page/favorites_page_state.h"

#include "core/time/clock.h"
#include "data/attachments.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/favorites_page/favorites_rules.h"
#include "platform/video_frames.h"
#include "state/attachment_store_provider.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>

namespace velmora {

int FavoritesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FavoritesModel::data(const QModelIndex &index, int role) const
{
    // Guards the subscript below: rows outside the list, indexes of another model and child
    // indexes are refused.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Favorite &f = m_items[size_t(index.row())];
    const bool zh = appShowsChinese();
    const bool thumb = f.kind == QLatin1String("image") || f.kind == QLatin1String("video");
    switch (role) {
    case FavoriteIdRole:
        // Passed as a double, the number type of QML's JavaScript; whole numbers up to 2^53 stay
        // exact.
        return double(f.id);
    case KindRole:
        return f.kind;
    case TextRole:
        return f.kind == QLatin1String("text") ? f.content : QString();
    case IconRole:
        return favorites::summary(zh, f).icon;
    case Qt::DisplayRole:
    case TitleRole:
        return favorites::summary(zh, f).title;
    case SubtitleRole:
        return favorites::summary(zh, f).subtitle;
    case MetaRole:
        return favorites::cardMeta(zh, AppLocale::instance().locale().bcp47Name(), f,
                                   QDateTime::currentMSecsSinceEpoch());
    case ThumbRole:
        return thumb;
    case VideoRole:
        return f.kind == QLatin1String("video");
    case DurationRole:
        // Only a video with a positive duration gets a label; a missing or zero one gives an empty
        // text.
        return f.kind == QLatin1String("video") && f.duration && *f.duration > 0 ? favorites::clockLabel(*f.duration)
                                                                                 : QString();
    case PictureRole:
    case PictureStateRole: {
        if (!thumb)
            return role == PictureRole ? QVariant(QString()) : QVariant(int(None));
        // Pictures are resolved lazily, on the first read of either picture role, and asked for
        // once per id. replace() leaves m_asked and m_pictures filled, so a refreshed list shows
        // pictures already resolved without asking again.
        if (!m_asked.contains(f.id) && m_source) {
            m_asked.insert(f.id);
            // Resolved after this read returns: the source may answer at once.
            QMetaObject::invokeMethod(
                const_cast<FavoritesModel *>(this), [source = m_source, f] { source(f); }, Qt::QueuedConnection);
        }
        // An id that has no answer yet gives a default Picture; setPicture() later makes the view
        // read again.
        const Picture p = m_pictures.value(f.id);
        return role == PictureRole ? QVariant(p.path) : QVariant(int(p.state));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> FavoritesModel::roleNames() const
{
    return {{FavoriteIdRole, "favoriteId"}, {KindRole, "kind"},         {TextRole, "text"},
            {IconRole, "icon"},             {TitleRole, "title"},       {SubtitleRole, "subtitle"},
            {MetaRole, "meta"},             {ThumbRole, "thumb"},       {VideoRole, "video"},
            {DurationRole, "duration"},     {PictureRole, "picture"},   {PictureStateRole, "pictureState"}};
}

void FavoritesModel::replace(std::vector<Favorite> items)
{
    // An empty list is skipped because its last row would be -1, which is no valid range for
    // beginRemoveRows().
    if (!m_items.empty()) {
        beginRemoveRows({}, 0, int(m_items.size()) - 1);
        m_items.clear();
        endRemoveRows();
    }
    append(std::move(items));
}

void FavoritesModel::append(std::vector<Favorite> items)
{
    if (items.empty())
        return;
    // Qt wants the first and last new row, both inclusive: 20 items and 5 more announce rows 20 to
    // 24. An empty batch would put the last row before the first, hence the return above.
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size()) - 1);
    for (Favorite &f : items)
        m_items.push_back(std::move(f));
    endInsertRows();
}

void FavoritesModel::remove(std::int64_t id)
{
    // Walks backwards so that an erase moves only rows already visited; every row with this id
    // goes, not just one.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (m_items[size_t(i)].id != id)
            continue;
        beginRemoveRows({}, i, i);
        m_items.erase(m_items.begin() + i);
        endRemoveRows();
    }
}

void FavoritesModel::setPicture(std::int64_t id, PictureState state, const QString &path)
{
    // Stored by id even when no row shows it now, so a favourite that comes back with a later load
    // finds its picture.
    m_pictures.insert(id, {state, path});
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            emit dataChanged(index(int(i)), index(int(i)), {PictureRole, PictureStateRole});
}

FavoritesPageState::FavoritesPageState(QObject *parent) : PageState(parent), m_clock(Clock::system())
{
    init();
}

FavoritesPageState::FavoritesPageState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent), m_clock(clock)
{
    init();
}

FavoritesPageState::~FavoritesPageState() = default;

void FavoritesPageState::init()
{
    m_model = new FavoritesModel(this);
    QPointer<FavoritesPageState> self(this);
    // The model queues this call for a later turn of the event loop, so the page is checked
    // through a QPointer when it arrives.
    m_model->setPictureSource([self](Favorite f) {
        if (self)
            self->resolvePicture(std::move(f));
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &FavoritesPageState::changed);
}

AsyncFace FavoritesPageState::face() const
{
    // The order matters: a failed first load leaves m_loaded false, so the error has to be tested
    // before the loading face. Once a list has loaded, a reload keeps showing its rows instead of
    // going back to loading.
    if (m_error && m_model->rowCount() == 0)
        return {AsyncFace::Error, Failure(m_error)};
    if (!m_loaded)
        return {AsyncFace::Loading, {}};
    if (m_model->rowCount() == 0)
        return {AsyncFace::Empty, {}};
    return {AsyncFace::Data, {}};
}

QList<ChoiceValue> FavoritesPageState::kindPills() const
{
    QList<ChoiceValue> out;
    for (const favorites::KindPill &p : favorites::kindPills(appShowsChinese()))
        out.append(makeChoice(p.value, p.label));
    return out;
}

QString FavoritesPageState::usageText() const
{
    // Shown only when no next cursor remains, that is once the last page is in.
    if (m_next || !m_usage)
        return {};
    return favorites::usageLine(appShowsChinese(), *m_usage);
}

void FavoritesPageState::start()
{
    // Later calls do nothing; refresh() is the way to load again.
    if (m_started)
        return;
    m_started = true;
    (void)load();
}

void FavoritesPageState::typed(const QString &text)
{
    // Each keystroke drops the pending timer and starts a new one, so the search runs only after
    // kDebounceMs without typing.
    m_debounce.reset();
    m_text = text;
    emit changed();
    QPointer<FavoritesPageState> self(this);
    m_debounce = m_clock.singleShot(std::chrono::milliseconds(favorites::kDebounceMs), [self] {
        if (!self || !self->mounted())
            return;
        const QString trimmed = self->m_text.trimmed();
        // Spaces at the edges don't count: "cat" followed by a space trims to the same query and
        // loads nothing.
        if (trimmed == self->m_query)
            return;
        self->m_query = trimmed;
        (void)self->load();
    });
}

void FavoritesPageState::filter(const QString &value)
{
    if (value == m_kind)
        return;
    m_kind = value;
    emit changed();
    (void)load();
}

void FavoritesPageState::refresh()
{
    (void)load();
}

void FavoritesPageState::scrolled(double distanceToEnd)
{
    // A running load blocks another, which would fetch the same cursor and append its rows twice.
    // A negative distance counts as 0, the end of the list, so -30 loads just as 0 does.
    if (m_next && !m_loading && std::max(0.0, distanceToEnd) < favorites::kPagingDistance)
        (void)load(true);
}

QCoro::Task<> FavoritesPageState::load(bool more)
{
    const FavoriteServices services = read(favoriteServicesProvider);
    if (!services.favorites)
        co_return;
    // A fresh list opens a new generation, while a further page joins the current one. If a filter
    // change raises the counter from 3 to 4 while a page of 3 is on its way, that page is dropped
    // instead of being added to the new list.
    if (!more)
        ++m_generation;
    const int generation = m_generation;
    m_loading = true;
    if (!more)
        m_error = nullptr;
    emit changed();
    // The cursor of the next page, or 0 for the first one.
    const std::int64_t before = more ? m_next.value_or(0) : 0;
    QPointer<FavoritesPageState> self(this);
    const auto current = [&] { return self && self->mounted() && self->m_generation == generation; };
    try {
        FavoritePage page = co_await services.favorites(before, m_kind, m_query);
        if (current()) {
            if (more)
                m_model->append(std::move(page.list));
            else
                m_model->replace(std::move(page.list));
            // An empty cursor ends the paging: scrolled() loads no more and usageText() may show.
            m_next = page.next;
            // A page may come without usage; the last known figure then stays.
            if (page.usage)
                m_usage = page.usage;
            m_loaded = true;
        }
    } catch (...) {
        if (current()) {
            // Once a list has loaded, or while adding a page, a failure is only a toast and the
            // rows stay. Before that there is nothing to keep, so the error becomes the page's
            // face.
            if (more || m_loaded)
                showErrorToast(ViewContext::of(*this), std::current_exception());
            else
                m_error = std::current_exception();
        }
    }
    // An outdated load must leave m_loading alone: the flag belongs to the newer load, which may
    // still be running.
    if (!current())
        co_return;
    m_loading = false;
    emit changed();
}

void FavoritesPageState::removeFavorite(const Favorite &favorite)
{
    m_model->remove(favorite.id);
    // The figure is lowered by this favourite's size here, so it stays in step with the list
    // without asking the service again.
    if (m_usage)
        m_usage = m_usage->without(favorite.size);
    emit changed();
}

void FavoritesPageState::resolvePicture(Favorite favorite)
{
    (void)pictureTask(std::move(favorite));
}

QCoro::Task<> FavoritesPageState::pictureTask(Favorite favorite)
{
    const FavoriteServices services = read(favoriteServicesProvider);
    const std::int64_t id = favorite.id;
    if (!services.files) {
        // Answered as None, not Failed: without the file service no attempt was made.
        m_model->setPicture(id, FavoritesModel::None, {});
        co_return;
    }
    const std::shared_ptr<AttachmentStore> store = read(attachmentStoreProvider);
    QPointer<FavoritesPageState> self(this);
    FavoritesModel::PictureState state = FavoritesModel::None;
    QString path;
    try {
        if (favorite.kind == QLatin1String("video")) {
            // A video's thumbnail never downloads the video: only a copy already here.
            const std::optional<QString> local = co_await services.files->cachedPath(favorite);
            std::optional<QString> poster;
            if (local)
                poster = co_await VideoFrames::poster(*local, store);
            // No local copy, or no poster from it, leaves the state at None, which is not a
            // failure.
            if (poster) {
                state = FavoritesModel::Ready;
                path = *poster;
            }
        } else {
            path = co_await services.files->path(favorite);
            state = FavoritesModel::Ready;
        }
    } catch (...) {
        state = FavoritesModel::Failed;
    }
    // The model is a child of the page, so after the waits it may be gone together with it.
    if (self)
        self->m_model->setPicture(id, state, path);
}

void FavoritesPageState::openDetail(int row)
{
    // The row comes from the view and is checked against the current list. The item is then copied
    // into the task, so later changes to the list can't affect it.
    if (row < 0 || row >= m_model->rowCount())
        return;
    (void)openDetailTask(m_model->items()[size_t(row)]);
}

QCoro::Task<> FavoritesPageState::openDetailTask(Favorite favorite)
{
    QPointer<FavoritesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    QVariantMap properties{{QStringLiteral("favorite"), QVariant::fromValue(favorite)}};
    auto pushing = pushNamedPage(context, QStringLiteral("favorite-detail"), std::move(properties));
    const std::optional<QVariant> answer = co_await std::move(pushing);
    // The detail page answers true after a deletion; closing it in another way leaves the list as
    // it is.
    if (answer && answer->toBool() && self && self->mounted())
        self->removeFavorite(favorite);
}

void FavoritesPageState::showActions(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    (void)actionsTask(m_model->items()[size_t(row)]);
}

QCoro::Task<> FavoritesPageState::actionsTask(Favorite favorite)
{
    const bool zh = appShowsChinese();
    std::vector<SheetAction> actions;
    // The enum value travels as the action's id and is cast back in the switch below; the last
    // field marks Delete.
    for (const favorites::ItemAction a : favorites::itemActions(favorite.kind))
        actions.push_back({int(a), favorites::itemActionLabel(zh, a), a == favorites::ItemAction::Delete});
    QPointer<FavoritesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    auto choosing = showActionSheet(context, std::move(actions));
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    if (!chosen || !self || !self->mounted())
        co_return;
    // Read after the choice, so the action works with the services as they are now and not as they
    // were when the sheet opened.
    const FavoriteServices services = read(favoriteServicesProvider);
    switch (favorites::ItemAction(chosen->toInt())) {
    case favorites::ItemAction::Forward: {
        auto forwarding = forwardFavorite(context, services, favorite);
        co_await std::move(forwarding);
        break;
    }
    case favorites::ItemAction::Copy:
        QGuiApplication::clipboard()->setText(favorite.content);
        if (context.prompts())
            context.prompts()->toast(localizedPick("已复制", "Copied"));
        break;
    case favorites::ItemAction::Open: {
        auto opening = openFavoriteLink(context, favorite);
        co_await std::move(opening);
        break;
    }
    case favorites::ItemAction::Delete: {
        auto deleting = deleteFavorite(context, services, favorite);
        const bool deleted = co_await std::move(deleting);
        // A declined or failed deletion gives false and keeps the row.
        if (deleted && self && self->mounted())
            self->removeFavorite(favorite);
        break;
    }
    }
}

} // namespace velmora
