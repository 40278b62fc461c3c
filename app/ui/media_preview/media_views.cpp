/*
 * Backs the preview's QML with zoom, gallery, prompt, action and picture objects. ZoomModel and
 * GalleryState leave the arithmetic to the media rules and signal what changed. MediaActions picks
 * a ViewContext, runs share, save and copy as detached coroutines and reports through toasts; with
 * a MediaHost set, prompts become signals to the window, and answerSave() or answerDialog()
 * resumes the waiting coroutine. MediaPicture queues a reload on source and size changes, decodes
 * on the thread pool and paints the latest result.
 */
#include "ui/media_preview/media_views.h"

#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "core/async/thread_pool.h"
#include "core/state/providers.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "platform/clipboard_image.h"
#include "ui/share_image.h"
#include "ui/open_local_file.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/task_files.h"
#include "ui/view_context.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace velmora {

// ---- texts ---------------------------------------------------------------------------------

MediaTexts MediaTexts::of(bool chinese)
{
    MediaTexts t;
    t.rotate = localizedPick(chinese, "旋转", "Rotate");
    t.share = localizedPick(chinese, "分享", "Share");
    t.saveAs = localizedPick(chinese, "另存为", "Save as");
    t.previous = localizedPick(chinese, "上一张", "Previous");
    t.next = localizedPick(chinese, "下一张", "Next");
    t.close = localizedPick(chinese, "关闭", "Close");
    t.copyImage = localizedPick(chinese, "复制图片", "Copy image");
    t.videoFailed = localizedPick(chinese, "视频无法播放", "This video can't be played");
    t.openElsewhere = localizedPick(chinese, "用其他应用打开", "Open in another app");
    t.play = localizedPick(chinese, "播放", "Play");
    return t;
}

// ---- zoom ----------------------------------------------------------------------------------

ZoomModel::ZoomModel(QObject *parent) : QObject(parent) {}

void ZoomModel::setViewSize(QSizeF size)
{
    if (size == m_view)
        return;
    m_view = size;
    emit viewSizeChanged();
    // The scale stays, but the old offset may leave a gap in the new size: at scale 2, an offset
    // of -100 that suited a width of 100 must become -60 when the width shrinks to 60.
    apply(media::clampPan(m_zoom, m_view));
}

// Each change of the zoom passes through here, so the stored value and its signals stay in step.
void ZoomModel::apply(media::Zoom zoom)
{
    if (!(zoom == m_zoom)) {
        m_zoom = zoom;
        emit changed();
    }
    // Signalled apart from changed(), and only when the threshold is crossed: going from 1 to
    // 1.005 changes the matrix but not the zoomed state.
    const bool zoomed = m_zoom.zoomed();
    if (zoomed != m_zoomed) {
        m_zoomed = zoomed;
        emit zoomedChanged(zoomed);
    }
}

void ZoomModel::wheel(double angleDeltaY, double pixelDeltaY, double x, double y)
{
    apply(media::wheelZoom(m_zoom, media::wheelPixels(angleDeltaY, pixelDeltaY), QPointF(x, y), m_view));
}

void ZoomModel::pinch(double factor, double x, double y)
{
    apply(media::pinchZoom(m_zoom, factor, QPointF(x, y), m_view));
}

void ZoomModel::doubleTap(double x, double y, bool hasPoint)
{
    apply(media::doubleTapZoom(m_zoom, hasPoint ? std::optional(QPointF(x, y)) : std::nullopt, m_view));
}

void ZoomModel::pan(double dx, double dy)
{
    apply(media::panZoom(m_zoom, QPointF(dx, dy), m_view));
}

void ZoomModel::reset()
{
    apply(media::Zoom{});
}

// ---- gallery -------------------------------------------------------------------------------

GalleryState::GalleryState(QObject *parent) : QAbstractListModel(parent) {}

int GalleryState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant GalleryState::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign rows, so the unchecked element access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PreviewItem &item = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return item.name;
    case PathRole:
        return item.path.value_or(QString());
    case BytesRole:
        return item.bytes.value_or(QByteArray());
    case HasBytesRole:
        return item.bytes && !item.bytes->isEmpty();
    case VideoRole:
        return item.video;
    case HasSourceRole:
        // A video can only play from a path, so bytes alone are no source for it; a picture can
        // use either. currentHasPicture() and currentHasVideo() apply the same rule.
        return item.video ? item.path.has_value() : (item.bytes.has_value() || item.path.has_value());
    case TurnsRole:
        return turnsOf(index.row());
    case CurrentRole:
        return index.row() == m_index;
    default:
        return {};
    }
}

QHash<int, QByteArray> GalleryState::roleNames() const
{
    return {{NameRole, "name"},           {PathRole, "path"},   {BytesRole, "bytes"},    {HasBytesRole, "hasBytes"}, {VideoRole, "video"},
            {HasSourceRole, "hasSource"}, {TurnsRole, "turns"}, {CurrentRole, "current"}};
}

void GalleryState::setItems(std::vector<PreviewItem> items, int initialIndex)
{
    // All state is replaced inside the reset, so a view that reads again at its end finds items,
    // turns and index that belong together. Turns are stored by page number and would otherwise
    // pass to unrelated items.
    beginResetModel();
    m_items = std::move(items);
    m_turns.clear();
    // Needs the new items in place, as the limit is their count: index 7 of three items becomes 2.
    // An empty list gives 0, which is why current() tests for emptiness before it indexes.
    m_index = media::clampedIndex(initialIndex, count());
    m_zoomed = false;
    endResetModel();
    emit itemsChanged();
    emit indexChanged();
    emit zoomedChanged();
    emit turnsChanged();
}

void GalleryState::setItemMaps(const QVariantList &items, int initialIndex)
{
    setItems(previewItemsOf(items), initialIndex);
}

const PreviewItem *GalleryState::current() const
{
    // Points into m_items, so it must not be kept across a setItems().
    return m_items.empty() ? nullptr : &m_items[size_t(m_index)];
}

void GalleryState::setZoomed(bool zoomed)
{
    if (zoomed == m_zoomed)
        return;
    m_zoomed = zoomed;
    emit zoomedChanged();
}

int GalleryState::turnsOf(int page) const
{
    // Looks up without inserting: a page that was never rotated has no entry and counts as 0
    // turns.
    const auto it = m_turns.find(page);
    return it == m_turns.end() ? 0 : it->second;
}

bool GalleryState::currentIsVideo() const
{
    const PreviewItem *item = current();
    return item && item->video;
}

bool GalleryState::currentHasPicture() const
{
    const PreviewItem *item = current();
    return item && !item->video && (item->bytes || item->path);
}

bool GalleryState::currentHasVideo() const
{
    const PreviewItem *item = current();
    return item && item->video && item->path;
}

void GalleryState::pageChanged(int page)
{
    if (page < 0 || page >= count())
        return;
    // Both the page left and the page entered report their "current" role, since each row's value
    // flips. turnsChanged follows because the current page's turns may differ.
    if (page != m_index) {
        const int before = m_index;
        m_index = page;
        emit dataChanged(QAbstractListModel::index(before), QAbstractListModel::index(before), {CurrentRole});
        emit dataChanged(QAbstractListModel::index(page), QAbstractListModel::index(page), {CurrentRole});
        emit indexChanged();
        emit turnsChanged();
    }
    // Done even when the page is the same one, so a swipe that settles back also clears the flag.
    setZoomed(false);
}

int GalleryState::stepTarget(int step) const
{
    // -1 tells QML that there is no such page, as for a step of -1 from page 0 or of 1 from the
    // last page.
    return media::steppedIndex(m_index, step, count()).value_or(-1);
}

void GalleryState::rotate()
{
    if (!currentHasPicture())
        return;
    // Kept per page, so a picture is still turned when the user comes back to it, until setItems()
    // clears the map.
    m_turns[m_index] = media::nextQuarterTurn(turnsOf(m_index));
    emit dataChanged(QAbstractListModel::index(m_index), QAbstractListModel::index(m_index), {TurnsRole});
    emit turnsChanged();
}

// ---- the preview window's prompts ----------------------------------------------------------

class HostPrompts final : public Prompts {
public:
    // Carries prompt requests from coroutines to the window and its answers back. The host is held
    // weakly because a shared pointer to these prompts can outlive it.
    explicit HostPrompts(MediaHost *host) : m_host(host) {}

    QCoro::Task<std::optional<QVariant>> dialog(DialogRequest request) override
    {
        QPointer<MediaHost> host = m_host;
        if (!host)
            co_return std::nullopt;
        // Two parallel lists, as signals carry them easily to QML: the label and the value at one
        // position belong to the same button.
        QStringList labels;
        QVariantList values;
        for (const DialogChoice &choice : request.actions) {
            labels << choice.label;
            values << choice.value;
        }
        // Emitted from the event loop, after the co_await below has connected to dialogAnswered.
        // If emitted directly, a window that answers at once would do so before anyone waits, and
        // the answer would be lost.
        QTimer::singleShot(0, host.data(), [host, request, labels, values] {
            if (host)
                emit host->dialogRequested(request.title, request.message, labels, values);
        });
        const auto [value, pressed] = co_await qCoro(host.data(), &MediaHost::dialogAnswered);
        // A dialog closed without a button, or a button without a value, counts as no choice.
        if (!pressed || !value.isValid())
            co_return std::nullopt;
        co_return value;
    }
    // The prompts this window does not offer complete at once with the empty answer, so their
    // callers are never left waiting.
    QCoro::Task<std::optional<QVariant>> actionSheet(ActionSheetRequest) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> prompt(PromptRequest) override { co_return std::nullopt; }
    void toast(const QString &text) override
    {
        if (m_host)
            emit m_host->toastRequested(text);
    }
    QCoro::Task<std::optional<PeoplePickResult>> pickPeople(PeoplePickRequest) override { co_return std::nullopt; }
    QCoro::Task<std::optional<RegionSelection>> pickRegion(RegionPickRequest) override { co_return std::nullopt; }
    // The preview's own window forwards nothing: sharing goes through the main window.
    QCoro::Task<bool> forwardSheet(std::shared_ptr<ForwardSheetState>) override { co_return false; }
    QCoro::Task<QStringList> chooseFiles(FileChooserRequest request) override
    {
        QPointer<MediaHost> host = m_host;
        // Only choosing a save target is supported; other modes get an empty selection, the same
        // as a cancelled one.
        if (!host || request.mode != FileChooserRequest::Mode::Save)
            co_return QStringList();
        // Deferred for the same reason as in dialog(): the wait for saveAnswered has to be
        // connected first.
        QTimer::singleShot(0, host.data(), [host, title = request.title, name = request.suggestedName] {
            if (host)
                emit host->saveRequested(title, name);
        });
        const QString path = co_await qCoro(host.data(), &MediaHost::saveAnswered);
        co_return path.isEmpty() ? QStringList() : QStringList{path};
    }

private:
    QPointer<MediaHost> m_host;
};

MediaHost::MediaHost(QObject *parent) : QObject(parent), m_prompts(std::make_shared<HostPrompts>(this)) {}

MediaHost::~MediaHost() = default;

void MediaHost::setChinese(bool chinese)
{
    if (chinese == m_chinese)
        return;
    m_chinese = chinese;
    emit chineseChanged();
}

void MediaHost::answerSave(const QUrl &file)
{
    // An empty or non-local URL becomes an empty path, which chooseFiles() takes as cancelled. The
    // window must call this on cancel too, since the coroutine waits for the signal.
    emit saveAnswered(file.isLocalFile() ? file.toLocalFile() : QString());
}

void MediaHost::answerDialog(const QVariant &value, bool pressed)
{
    emit dialogAnswered(value, pressed);
}

// ---- actions -------------------------------------------------------------------------------

namespace {

const AppLocalizations &mediaLocalizations(bool chinese)
{
    // Both tables are built on first use and live until exit, so returning a reference is fine.
    // The choice follows the given flag, which MediaActions fills from its own language setting.
    static const AppLocalizationsZh zh;
    static const AppLocalizationsEn en;
    return chinese ? static_cast<const AppLocalizations &>(zh) : en;
}

ChannelMessenger *messengerOf(QObject *object)
{
    QQmlEngine *engine = object ? qmlEngine(object) : nullptr;
    // Prefers the engine that owns the object, so that a separate window uses its own channels; an
    // object without an engine falls back to the main one.
    return engine ? ChannelMessenger::forEngine(engine) : ChannelMessenger::main();
}

QCoro::Task<QByteArray> pictureBytes(QString path, QByteArray bytes)
{
    // Bytes win over the path, and the file is then not touched.
    if (!bytes.isEmpty())
        co_return bytes;
    // The path is captured by value because the lambda runs on another thread, independent of the
    // caller's variables.
    auto readWhole = [path] {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            throw ApiException(QStringLiteral("FILE_READ_FAILED"), QStringLiteral("The picture could not be read"));
        return file.readAll();
    };
    QCoro::Task<QByteArray> reading = runOnThreadPool(std::move(readWhole));
    co_return co_await std::move(reading);
}

} // namespace

MediaActions::MediaActions(QObject *parent) : QObject(parent), m_chinese(appShowsChinese()) {}

MediaActions::~MediaActions() = default;

MediaHost *MediaActions::host() const
{
    return qobject_cast<MediaHost *>(m_host.data());
}

void MediaActions::setHost(MediaHost *host)
{
    if (host == m_host)
        return;
    m_host = host;
    emit hostChanged();
}

void MediaActions::setChinese(bool chinese)
{
    if (chinese == m_chinese)
        return;
    m_chinese = chinese;
    emit textsChanged();
}

void MediaActions::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QString MediaActions::pick(const char *zh, const char *en) const
{
    return localizedPick(m_chinese, zh, en);
}

ViewContext MediaActions::context()
{
    // The order matters: prompts set for tests override everything, then the window's host, then
    // the app's container. The last resort has no prompts, which is why the code below checks
    // prompts() before each toast.
    if (m_testPrompts)
        return ViewContext(this, m_testPrompts, nullptr);
    if (MediaHost *h = host())
        return ViewContext(this, h->prompts(), nullptr);
    if (ProviderContainer *container = ProviderContainer::current())
        return ViewContext::of(*container, this);
    return ViewContext(this, nullptr, nullptr);
}

void MediaActions::sharePicture(const QString &path, const QByteArray &bytes, const QString &name, QQuickItem *origin)
{
    // One picture action runs at a time; a tap during it is dropped, not queued. The origin item
    // is reduced to a rectangle right here, so no item pointer has to survive the coroutine's
    // waits.
    if (m_busy)
        return;
    (void)runPicture(PictureAction::Share, path, bytes, name, globalRectOf(origin));
}

void MediaActions::savePicture(const QString &path, const QByteArray &bytes, const QString &name)
{
    if (m_busy)
        return;
    (void)runPicture(PictureAction::Save, path, bytes, name, std::nullopt);
}

void MediaActions::copyPicture(const QString &path, const QByteArray &bytes)
{
    if (m_busy)
        return;
    (void)runPicture(PictureAction::Copy, path, bytes, QString(), std::nullopt);
}

QCoro::Task<> MediaActions::runPicture(PictureAction action, QString path, QByteArray bytes, QString name,
                                       std::optional<QRectF> origin)
{
    // The members needed later are copied before the first co_await, because this object may be
    // destroyed while the coroutine is suspended. After that only the copies and the guarded
    // `self` are used.
    QPointer<MediaActions> self(this);
    const ViewContext context = this->context();
    const bool chinese = m_chinese;
    ChannelMessenger *messenger = messengerOf(this);
    const Sharer sharer = m_sharer;
    // Reached before the first suspension, and QCoro tasks start at once, so the flag is already
    // set when sharePicture() and its siblings return.
    setBusy(true);
    const auto toast = [&context](const QString &text) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(text);
    };
    try {
        QCoro::Task<QByteArray> reading = pictureBytes(std::move(path), std::move(bytes));
        QByteArray picture = co_await std::move(reading);
        // The view can go away while the file is read; no share sheet, save prompt or clipboard
        // write should start then.
        if (!context.mounted())
            co_return;
        if (action == PictureAction::Share) {
            const QString label = localizedPick(chinese, "分享", "Share");
            // A sharer that was set replaces shareImage(). The result is only awaited, not
            // examined: a share that returns false shows no toast, while one that throws shows the
            // failure text below.
            QCoro::Task<bool> sharing = sharer ? sharer(std::move(picture), name, origin, label)
                                               : shareImage(context, std::move(picture), name, origin, label);
            co_await std::move(sharing);
        } else if (action == PictureAction::Save) {
            QCoro::Task<bool> saving = saveBytesAs(context, std::move(picture), name);
            // A false result stays silent; only a completed save is announced.
            if (co_await std::move(saving))
                toast(localizedPick(chinese, "已保存", "Saved"));
        } else {
            QCoro::Task<bool> copying = copyImageBytes(std::move(picture), messenger);
            const bool copied = co_await std::move(copying);
            // Unlike the other two actions, a false result here is reported, with the same words
            // as an exception.
            toast(copied ? localizedPick(chinese, "已复制", "Copied")
                         : localizedPick(chinese, "图片复制失败，请重试", "Could not copy this image. Please try again."));
        }
    } catch (...) {
        // Saving shows a text derived from the exception itself, while sharing and copying show
        // one fixed sentence whatever went wrong.
        if (action == PictureAction::Share)
            toast(localizedPick(chinese, "暂时无法分享图片，请稍后重试", "Couldn't share this image. Please try again."));
        else if (action == PictureAction::Save)
            toast(apiErrorText(mediaLocalizations(chinese), std::current_exception()));
        else
            toast(localizedPick(chinese, "图片复制失败，请重试", "Could not copy this image. Please try again."));
    }
    if (self)
        self->setBusy(false);
}

void MediaActions::saveVideo(const QString &path, const QString &name)
{
    (void)runSaveVideo(path, name);
}

QCoro::Task<> MediaActions::runSaveVideo(QString path, QString name)
{
    // Context and language are taken before the wait, and afterwards only these locals are used,
    // so this object may be gone by then. The video is passed on as a path and not read into
    // memory here, and the busy flag plays no part.
    const ViewContext context = this->context();
    const bool chinese = m_chinese;
    try {
        QCoro::Task<bool> saving = saveFileAs(context, std::move(path), std::move(name));
        if (co_await std::move(saving) && context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick(chinese, "已保存", "Saved"));
    } catch (...) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(apiErrorText(mediaLocalizations(chinese), std::current_exception()));
    }
}

void MediaActions::openElsewhere(const QString &path)
{
    // An opener that was set takes precedence; otherwise the desktop's handler for the local file
    // is used.
    Opener opener = m_opener;
    if (!opener)
        opener = [](const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    (void)openReceivedFile(context(), std::move(opener), path);
}

// ---- pictures ------------------------------------------------------------------------------

MediaPicture::MediaPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MediaPicture::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit sourceChanged();
    // Forgets the size decoded for. Otherwise reload() would find the old picture large enough and
    // never decode the new source.
    m_decodedFor = QSize();
    reload();
}

void MediaPicture::setBytes(const QByteArray &bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    emit sourceChanged();
    // Needed here for the same reason as in setPath(). Setting path and bytes in one go still
    // costs one decode, as reload() merges the calls.
    m_decodedFor = QSize();
    reload();
}

void MediaPicture::setQuarterTurns(int turns)
{
    // Brought into 0..3, so -1 becomes 3 and 5 becomes 1. A turn only repaints, because reload()
    // decodes for a square that suits both orientations.
    turns = ((turns % 4) + 4) % 4;
    if (turns == m_turns)
        return;
    m_turns = turns;
    emit quarterTurnsChanged();
    update();
}

void MediaPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move needs no decoding.
    if (newGeometry.size() != oldGeometry.size())
        reload();
}

QSize MediaPicture::decodeSize(QSize natural, QSizeF box, int turns, qreal ratio)
{
    if (!natural.isValid() || natural.isEmpty())
        return natural;
    const bool sideways = turns % 2 != 0;
    // The picture's size is given before the turn, so for an odd number of quarter turns the box
    // is turned instead.
    const QSizeF shown = sideways ? box.transposed() : box;
    const QSizeF target = shown * std::max<qreal>(ratio, 1.0);
    if (target.width() <= 0 || target.height() <= 0)
        return natural;
    // Never decodes larger than the source.
    if (natural.width() <= target.width() && natural.height() <= target.height())
        return natural;
    // A 4000 x 3000 picture in a 400 x 400 box at ratio 2 has a target of 800 x 800 and decodes to
    // 800 x 600. Rounding up with a floor of 1 keeps very thin pictures from losing a whole side:
    // 10000 x 1 becomes 800 x 1, not 800 x 0.
    QSizeF fitted = QSizeF(natural).scaled(target, Qt::KeepAspectRatio);
    return QSize(std::max(1, int(std::ceil(fitted.width()))), std::max(1, int(std::ceil(fitted.height()))));
}

QImage MediaPicture::decode(const QString &path, const QByteArray &bytes, QSizeF box, int turns, qreal ratio,
                            QSize *natural)
{
    // Buffer and file are declared before the reader, so they are destroyed after it; the reader
    // only borrows its device.
    QBuffer buffer;
    QFile file(path);
    QImageReader reader;
    if (!bytes.isEmpty()) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return {};
        reader.setDevice(&file);
    }
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    QSize size = reader.size();
    // The header decides before any pixel is decoded.
    if (!size.isValid() || qint64(size.width()) * size.height() > kPixelLimit)
        return {};
    // This bit is also set for 270 degrees and for the mirrored quarter turns, so one test finds
    // every sideways orientation. From here on the size is the one the viewer sees.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    if (natural)
        *natural = size;
    const QSize scaled = decodeSize(size, box, turns, ratio);
    if (scaled != size) {
        // The reader scales before the auto-transform turns the picture.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // If the stored 4000 x 3000 is shown as 3000 x 4000 and should become 600 x 800, the
        // reader has to be asked for 800 x 600.
        reader.setScaledSize(turned ? scaled.transposed() : scaled);
    }
    return reader.read();
}

void MediaPicture::reload()
{
    // Several changes in one pass of the event loop lead to a single run, which reads the members
    // only when the timer fires and so sees their final values.
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        const QSizeF box = size();
        if (m_path.isEmpty() && m_bytes.isEmpty()) {
            // Makes a decode that is still running out of date, so that its picture can't appear
            // after the source was cleared.
            ++m_generation;
            m_image = QImage();
            m_failed = true;
            emit statusChanged();
            update();
            return;
        }
        // Not laid out yet; geometryChange() calls again once there is a size.
        if (box.width() <= 0 || box.height() <= 0)
            return;
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        // Decoded once for the largest box it was shown in, in either orientation.
        const int longest = int(std::ceil(std::max(box.width(), box.height()) * ratio));
        // A 300 x 200 box at ratio 2 needs 600 pixels. Shrinking or turning it reuses that
        // picture, while growing to 400 wide needs 800 and decodes again.
        if (m_decodedFor.isValid() && longest <= std::max(m_decodedFor.width(), m_decodedFor.height()))
            return;
        // The square box and 0 turns make the result independent of the present rotation. The
        // ratio is divided out of the box because decodeSize() multiplies it back in.
        m_decodedFor = QSize(longest, longest);
        (void)load(++m_generation, m_path, m_bytes, QSizeF(longest / ratio, longest / ratio), 0, ratio);
    });
}

QCoro::Task<> MediaPicture::load(quint64 generation, QString path, QByteArray bytes, QSizeF box, int turns,
                                 qreal ratio)
{
    QPointer<MediaPicture> self(this);
    struct Decoded {
        QImage image;
        QSize natural;
    };
    // Runs on a pool thread, so it captures copies and not the item, which belongs to the GUI
    // thread and may vanish meanwhile.
    auto work = [path, bytes, box, turns, ratio] {
        Decoded d;
        d.image = decode(path, bytes, box, turns, ratio, &d.natural);
        return d;
    };
    QCoro::Task<Decoded> decoding = runOnThreadPool(std::move(work));
    Decoded decoded = co_await std::move(decoding);
    // Decodes can finish out of order; only the newest request may set the picture, and the item
    // may no longer exist.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_image = std::move(decoded.image);
    self->m_sourceSize = decoded.natural;
    // A null image is how decode() reports an unreadable, missing or oversized source.
    self->m_failed = self->m_image.isNull();
    emit self->statusChanged();
    self->update();
}

void MediaPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const bool sideways = m_turns % 2 != 0;
    // One picture pixel per logical pixel, fitted down (never up) into the box turned as shown.
    QSizeF natural = QSizeF(m_sourceSize.isValid() ? m_sourceSize : m_image.size());
    // The drawn size comes from the source's size and not from the decoded pixels, so decoding
    // again at another resolution does not change the layout. Turned once in a 400 x 300 box, a
    // 4000 x 3000 picture is fitted into 300 x 400 as 300 x 225 and appears as 225 x 300.
    const QSizeF box = sideways ? size().transposed() : size();
    if (natural.width() > box.width() || natural.height() > box.height())
        natural = natural.scaled(box, Qt::KeepAspectRatio);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The origin goes to the item's centre before the rotation, so the picture turns about its
    // middle and the rectangle around (0, 0) stays centred.
    painter->translate(width() / 2, height() / 2);
    painter->rotate(90.0 * m_turns);
    painter->drawImage(QRectF(QPointF(-natural.width() / 2, -natural.height() / 2), natural), m_image);
}

} // namespace velmora
