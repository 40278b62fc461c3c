/*
 * Lets the user pick files, checks and prepares them, and uploads each in the background with a
 * row showing its progress and outcome. pickFiles runs the checks one file after another, adds an
 * item and starts startUpload without waiting for it. UploadFieldState changes the item list and
 * UploadRows presents it to QML, so insertions and removals must be announced through the model. A
 * form collects the finished ids with uploadedFileIds. The coroutines may outlive the field, so
 * they check it after each wait before using it.
 */
#include "ui/upload_field.h"

#include "core/api/api_error_text.h"
#include "data/attachment_rules.h"
#include "data/errand_repository.h"
#include "data/image_prepare.h"
#include "l10n/localized_pick.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QFileInfo>

namespace velmora {

namespace {

QString uploadFailedText()
{
    return localizedPick(QStringLiteral("上传失败，请删掉后重新添加"),
                         QStringLiteral("Upload failed. Remove it and add it again"));
}

QString tooLargeText()
{
    return localizedPick(QStringLiteral("文件太大，图片最大 8 MB，其他文件最大 20 MB"),
                         QStringLiteral("The file is too large: pictures up to 8 MB, other files up to 20 MB"));
}

} // namespace

// Goes by the last ending of the name, ignoring case, and does not look at the content:
// "photo.JPG" is a picture, "photo.png.zip" is not.
bool isPictureName(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png") ||
           suffix == QLatin1String("gif") || suffix == QLatin1String("webp");
}

// All or nothing: the ids are returned only when every upload has finished. With two done and one
// running, the answer is none plus a toast. An empty list of uploads gives an empty list of ids,
// which is not the same as none.
std::optional<std::vector<std::int64_t>> uploadedFileIds(Prompts *prompts, const PickedUploads &uploads)
{
    std::vector<std::int64_t> ids;
    // An item without an id has failed if it holds an error and is still running otherwise. When
    // both kinds are present the toast reports the failure, because waiting would not help.
    bool pending = false, failed = false;
    for (const auto &u : uploads) {
        if (u->annexId)
            ids.push_back(*u->annexId);
        else
            (u->error ? failed : pending) = true;
    }
    if (!pending && !failed)
        return ids;
    if (prompts)
        prompts->toast(failed ? uploadFailedText()
                              : localizedPick(QStringLiteral("附件还在上传，请稍候"),
                                              QStringLiteral("Attachments are still uploading")));
    return std::nullopt;
}

UploadFieldState::UploadFieldState(QObject *parent) : ScreenState(parent), m_rows(new UploadRows(m_items, this)) {}

UploadFieldState::UploadFieldState(ProviderContainer &container, QObject *parent)
    : ScreenState(container, parent), m_rows(new UploadRows(m_items, this))
{
}

UploadFieldState::~UploadFieldState() = default;

void UploadFieldState::setPurpose(const QString &purpose)
{
    if (purpose == m_purpose)
        return;
    m_purpose = purpose;
    emit settingsChanged();
}

// Lowering the maximum below the present count removes nothing; it just leaves no room for more.
// uploadsChanged is emitted as well, because the room left changes although the list does not.
void UploadFieldState::setMaxFiles(int maxFiles)
{
    if (maxFiles == m_maxFiles)
        return;
    m_maxFiles = maxFiles;
    emit settingsChanged();
    emit uploadsChanged();
}

void UploadFieldState::setImagesOnly(bool imagesOnly)
{
    if (imagesOnly == m_imagesOnly)
        return;
    m_imagesOnly = imagesOnly;
    emit settingsChanged();
}

void UploadFieldState::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit settingsChanged();
}

// A label set by the owner wins over the built-in texts. The result also serves as the title of
// the file chooser.
QString UploadFieldState::addText() const
{
    if (!m_label.isEmpty())
        return m_label;
    return m_imagesOnly ? localizedPick(QStringLiteral("添加图片"), QStringLiteral("Add picture"))
                        : localizedPick(QStringLiteral("添加图片或文件"), QStringLiteral("Add picture or file"));
}

// The default applies while the boot data is not loaded and also when it announces a limit below
// 1, so the limit used is positive in the first case only if the default is.
std::int64_t UploadFieldState::byteLimit() const
{
    const AsyncValue<ErrandBoot> boot = read(errandBootProvider);
    const ErrandBoot *b = boot.valueOrNull();
    return b && b->fileBytes >= 1 ? b->fileBytes : kDefaultFileBytes;
}

void UploadFieldState::toast(const QString &text)
{
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(text);
}

// Starts the flow and returns at once; pickFiles catches read and prepare failures itself, as
// nobody waits for the task.
void UploadFieldState::pick()
{
    (void)pickFiles();
}

QCoro::Task<std::vector<UploadFieldState::ChosenFile>> UploadFieldState::choose()
{
    // A source, when set, replaces the file dialog entirely and is told whether only pictures are
    // wanted.
    if (m_source) {
        auto choosing = m_source(m_imagesOnly);
        co_return co_await std::move(choosing);
    }
    Prompts *prompts = ViewContext::of(*this).prompts();
    if (!prompts)
        co_return std::vector<ChosenFile>{};
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::OpenMany;
    request.title = addText();
    // Both spellings are listed because file dialogs may match endings by case. The filter is a
    // convenience for the user; pickFiles checks the name again.
    if (m_imagesOnly)
        request.nameFilters = {localizedPick(QStringLiteral("图片"), QStringLiteral("Pictures")) +
                               QStringLiteral(" (*.jpg *.jpeg *.png *.gif *.webp *.JPG *.JPEG *.PNG *.GIF *.WEBP)")};
    auto choosing = prompts->chooseFiles(std::move(request));
    const QStringList paths = co_await std::move(choosing);
    std::vector<ChosenFile> chosen;
    for (const QString &path : paths) {
        // A missing file gets length 0, which passes the first size check, and is left to the
        // reading step.
        const QFileInfo info(path);
        chosen.push_back({PickedFile{path, info.fileName(), std::nullopt}, info.exists() ? info.size() : 0});
    }
    co_return chosen;
}

QCoro::Task<> UploadFieldState::pickFiles()
{
    // The field may be deleted while the chooser, a read or a preparation is pending, so members
    // are used again only after this pointer and mounted() are checked.
    QPointer<UploadFieldState> self(this);
    auto choosing = choose();
    const std::vector<ChosenFile> chosen = co_await std::move(choosing);
    if (!self || !mounted() || chosen.empty())
        co_return;
    const std::int64_t limit = byteLimit();
    // Clamped before the unsigned conversion: with a maximum of 9 and 7 items there is room for 2,
    // while 10 items give 0 instead of a huge number.
    const std::size_t room = std::size_t(std::max<std::int64_t>(m_maxFiles - std::int64_t(m_items.size()), 0));
    try {
        for (std::size_t i = 0; i < chosen.size() && i < room; ++i) {
            const ChosenFile &c = chosen[i];
            // The stated length spares reading a file that is plainly too large. It may be wrong,
            // so the bytes are measured again below.
            if (c.length > limit) {
                toast(tooLargeText());
                continue;
            }
            // Whatever length the file stated, no more than one byte past the limit is read.
            auto reading = readPickedFileBytes(c.file, limit + 1);
            QByteArray bytes = co_await std::move(reading);
            if (!self || !mounted())
                co_return;
            QString name = safeFileName(c.file.name);
            const bool picture = isPictureName(name);
            if (m_imagesOnly && !picture) {
                toast(localizedPick(QStringLiteral("这里只能上传图片"), QStringLiteral("Only pictures can be added here")));
                continue;
            }
            // The extra byte makes the excess visible: with a limit of 100 up to 101 bytes are
            // read, so 100 passes and 101 is refused.
            if (bytes.size() > limit) {
                toast(tooLargeText());
                continue;
            }
            if (picture) {
                auto preparing = prepareImage(std::move(bytes), name);
                PreparedImage prepared = co_await std::move(preparing);
                if (!self || !mounted())
                    co_return;
                bytes = std::move(prepared.bytes);
                name = prepared.name;
            }
            // Preparation replaces the bytes and name, so the size is checked once more, for
            // pictures against their own limit. A picture above that limit as picked is still
            // taken if its prepared form fits.
            if (bytes.size() > (picture ? kPictureBytes : limit)) {
                toast(tooLargeText());
                continue;
            }
            auto item = std::make_shared<PickedUpload>();
            item->name = name;
            item->isImage = picture;
            item->size = bytes.size();
            // The row is added before the upload starts, so early progress has a row to land on.
            // The loop then goes on to the next file, and uploads can overlap.
            addItem(item);
            (void)startUpload(item, std::move(bytes));
        }
    } catch (...) {
        // A file that cannot be read or prepared ends this pick quietly; what was added stays.
    }
}

void UploadFieldState::addItem(std::shared_ptr<PickedUpload> item)
{
    const int row = int(m_items.size());
    m_rows->beginInsertRows({}, row, row);
    m_items.push_back(std::move(item));
    m_rows->endInsertRows();
    emit uploadsChanged();
    notifyOwner();
}

// A running upload is not stopped. Its coroutine keeps the item alive and finishes, but
// itemChanged then finds no row for it.
void UploadFieldState::remove(int row)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    m_rows->beginRemoveRows({}, row, row);
    m_items.erase(m_items.begin() + row);
    m_rows->endRemoveRows();
    emit uploadsChanged();
    notifyOwner();
}

void UploadFieldState::itemChanged(const std::shared_ptr<PickedUpload> &item)
{
    // Found by identity, not by a remembered row, since rows shift: if row 0 is removed while row
    // 1 uploads, that item's updates belong to row 0.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == item) {
            const QModelIndex at = m_rows->index(int(i));
            emit m_rows->dataChanged(at, at);
        }
}

void UploadFieldState::notifyOwner()
{
    if (m_onChange)
        m_onChange(m_items);
}

// Runs one upload to its end and records the outcome in the item as an id or an error. Callers
// drop the task, so a failed upload is caught here.
QCoro::Task<> UploadFieldState::startUpload(std::shared_ptr<PickedUpload> item, QByteArray bytes)
{
    QPointer<UploadFieldState> self(this);
    const AsyncValue<ErrandBoot> boot = read(errandBootProvider);
    const std::int64_t chunk = boot.valueOrNull() ? boot.valueOrNull()->chunkBytes : ErrandBoot::kDefaultChunkBytes;
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    const ViewContext context = ViewContext::of(*this);
    // The progress callback holds the item weakly, so a callback kept longer than the upload does
    // not keep the item alive.
    std::weak_ptr<PickedUpload> weak = item;
    ErrandRepository::UploadProgress progress = [self, weak](double share) {
        const auto target = weak.lock();
        if (!target)
            return;
        target->progress = share;
        if (self && self->mounted())
            self->itemChanged(target);
    };
    try {
        auto uploading = repository->upload(std::move(bytes), chunk, item->isImage ? QStringLiteral("image")
                                                                                    : QStringLiteral("file"),
                                            item->name, std::move(progress), m_purpose);
        item->annexId = co_await std::move(uploading);
    } catch (...) {
        // Stored before the field is checked, so anyone still holding the item sees the failure
        // even when the view is gone and no toast is shown.
        item->error = std::current_exception();
        if (self && self->mounted())
            showErrorToast(context, item->error);
    }
    if (!self || !self->mounted())
        co_return;
    // Reached after success and failure alike, so the row and the owner learn of either outcome.
    itemChanged(item);
    notifyOwner();
}

UploadRows::UploadRows(const PickedUploads &items, QObject *parent) : QAbstractListModel(parent), m_items(items) {}

int UploadRows::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant UploadRows::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes before the row is used to access the list, which is not
    // bounds-checked.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PickedUpload &u = *m_items[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return u.name;
    case IsImageRole:
        return u.isImage;
    case ProgressRole:
        return u.progress;
    case StateRole:
        // The state is derived, not stored: an error means Failed, else an id means Done, else the
        // upload is still running.
        return int(u.error ? Failed : u.annexId ? Done : Uploading);
    case SizeTextRole:
        return formatByteSize(u.size);
    default:
        return {};
    }
}

QHash<int, QByteArray> UploadRows::roleNames() const
{
    // QML delegates read the roles by these names; the upload state appears there as "outcome".
    return {{NameRole, "name"},
            {IsImageRole, "isImage"},
            {ProgressRole, "progress"},
            {StateRole, "outcome"},
            {SizeTextRole, "sizeText"}};
}

} // namespace velmora
