/*
 * Stores a room's background choice as one text in the local store: empty for the default, a "#"
 * colour, or the path of a copied picture. Each choice ends in saveBackground(), which writes the
 * new value and then deletes the picture it replaced if the rules allow it. A picked file is first
 * copied on a worker thread into the account's folder, so the background does not depend on the
 * original staying where it was.
 */
#include "pages/chat_background_page/chat_background_page_state.h"

#include "core/api/api_exception.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/localized_pick.h"
#include "pages/chat_background_page/chat_background_rules.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <filesystem>

namespace velmora {

namespace {

QString backgroundKey(qint64 roomId)
{
    return QStringLiteral("background.") + QString::number(roomId);
}

QString backgroundsDir(const AccountFolder &folder)
{
    return QDir(folder()).filePath(QStringLiteral("backgrounds"));
}

std::int64_t nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Copies a regular file (a pipe would never end) to a name of its own in `dir`; the path
// of the copy, or an empty text when it failed.
QString copyPicture(QString picked, QString dir, qint64 roomId)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(QFile::encodeName(picked).toStdString(), error) || error)
        return {};
    // Two picks of one file in one microsecond still get two names.
    std::int64_t micros = nowMicros();
    QString target;
    do {
        target = QDir(dir).filePath(chat_background::pictureFileName(roomId, micros++, picked));
    } while (QFileInfo::exists(target));
    if (!QFile::copy(picked, target))
        return {};
    // QFile::copy carries the source's permissions over; the copy is narrowed to its owner.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

} // namespace

ChatBackgroundPageState::ChatBackgroundPageState(QObject *parent) : PageState(parent) {}

ChatBackgroundPageState::ChatBackgroundPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

// QML numbers are doubles, which hold whole ids exactly up to 2^53. A fraction is dropped before
// the comparison.
void ChatBackgroundPageState::setRoomIdValue(double roomId)
{
    if (qint64(roomId) == m_roomId)
        return;
    m_roomId = qint64(roomId);
    emit changed();
}

QList<QColor> ChatBackgroundPageState::swatches() const
{
    QList<QColor> out;
    for (const QRgb c : chat_background::kSwatches)
        out.append(QColor::fromRgba(c));
    return out;
}

void ChatBackgroundPageState::chooseDefault()
{
    runWithErrorToast(saveBackground(QString()), ViewContext::of(*this));
}

// An index outside the swatch list is ignored.
void ChatBackgroundPageState::chooseSwatch(int index)
{
    if (index < 0 || size_t(index) >= chat_background::kSwatches.size())
        return;
    runWithErrorToast(saveBackground(chat_background::swatchValue(chat_background::kSwatches[size_t(index)])),
                      ViewContext::of(*this));
}

// The action holds a guarded pointer, so it does nothing if the page is gone by the time it
// starts.
void ChatBackgroundPageState::choosePicture()
{
    QPointer<ChatBackgroundPageState> self(this);
    ViewContext context = ViewContext::of(*this);
    BusyAction action = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->pickPicture();
    };
    (void)runGuarded(std::move(context), std::move(action));
}

// The key is built before the first wait, so the read and the write concern the same room even if
// the page is given another one meanwhile. The old value has to be read before it is overwritten,
// as it is the only record of which picture to delete.
QCoro::Task<> ChatBackgroundPageState::saveBackground(QString value)
{
    const std::shared_ptr<ChatDatabase> database = read(chatDatabaseProvider);
    const std::optional<AccountFolder> folder = read(accountFolderProvider);
    if (!database || !folder)
        co_return;
    const QString key = backgroundKey(m_roomId);
    const std::optional<QString> old = co_await database->readValue(key);
    co_await database->putValue(key, value);
    const QString dir = backgroundsDir(*folder);
    // Reached only after the new value is stored: a write that throws leaves the old picture in
    // place, still referred to. The canonical path deletes the very file that removablePicture()
    // checked.
    if (old && chat_background::removablePicture(*old, value, dir))
        QFile::remove(QFileInfo(*old).canonicalFilePath());
}

QCoro::Task<> ChatBackgroundPageState::pickPicture()
{
    const ViewContext context = ViewContext::of(*this);
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return;
    FileChooserRequest request;
    request.title = localizedPick("选择背景图片", "Choose background image");
    request.nameFilters = {localizedPick("图片", "Images") +
                           QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")};
    auto choosing = prompts->chooseFiles(std::move(request));
    const QStringList paths = co_await std::move(choosing);
    // An empty list or an empty first path means nothing was chosen. The page may also have closed
    // while the dialog was open.
    if (paths.isEmpty() || paths.front().isEmpty() || !context.mounted())
        co_return;
    const std::optional<AccountFolder> folder = read(accountFolderProvider);
    if (!folder)
        co_return;
    const QString dir = backgroundsDir(*folder);
    if (!QDir().mkpath(dir))
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), QStringLiteral("Cannot create ") + dir);
    QPointer<ChatBackgroundPageState> self(this);
    // Copied off the UI thread, as a large picture can take a while. The arguments are passed by
    // value, so the worker never touches the page.
    const QString copy = co_await QtConcurrent::run(copyPicture, paths.front(), dir, m_roomId);
    if (copy.isEmpty())
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), QStringLiteral("Cannot copy the picture"));
    // The page went away during the copy, so no save would follow and the file would stay behind
    // unused.
    if (!self) {
        QFile::remove(copy);
        co_return;
    }
    try {
        co_await self->saveBackground(copy);
    } catch (...) {
        // Nothing refers to it: it would only take room.
        QFile::remove(copy);
        throw;
    }
}

} // namespace velmora
