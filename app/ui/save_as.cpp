/*
 * Saves bytes or a local file to a place picked in the save dialog. saveFileAs reads the file on a
 * worker thread and hands the bytes to saveBytesAs, which asks for the place and then runs
 * writeFileWhole on a worker too. A dismissed dialog comes back as false, while a failed read or
 * write is thrown with a localized text.
 */
#include "ui/save_as.h"

#include "core/api/api_exception.h"
#include "core/async/thread_pool.h"
#include "data/attachment_rules.h"
#include "l10n/localized_pick.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QFile>
#include <QQuickItem>
#include <QSaveFile>

namespace velmora {


QString suggestedSaveName(const QString &name)
{
    return safeFileName(name);
}

bool writeFileWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failed. After cancelWriting a commit can no longer replace the older
    // file.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // Only a committed file counts as saved.
    return file.commit();
}

QCoro::Task<bool> saveBytesAs(ViewContext context, QByteArray bytes, QString name, QStringList nameFilters)
{
    // With no prompts to ask through, the caller gets the same false as for a dismissed dialog.
    if (!context.prompts())
        co_return false;
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::Save;
    request.title = localizedPick(context.localizations(), "另存为", "Save as");
    request.suggestedName = suggestedSaveName(name);
    request.nameFilters = std::move(nameFilters);
    QCoro::Task<QStringList> choosing = context.prompts()->chooseFiles(std::move(request));
    const QStringList chosen = co_await std::move(choosing);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return false;
    const ApiException failed(QStringLiteral("FILE_SAVE_FAILED"),
                              localizedPick(context.localizations(), "文件未能保存到所选位置",
                                            "The file could not be saved there"));
    // The closure owns the path and the bytes, because it runs on another thread.
    auto write = [path = chosen.first(), bytes = std::move(bytes)] { return writeFileWhole(path, bytes); };
    QCoro::Task<bool> writing = runOnThreadPool(std::move(write));
    if (!co_await std::move(writing))
        throw failed;
    co_return true;
}

// The read comes before the dialog, so an unreadable file fails before the user has to pick a
// place.
QCoro::Task<bool> saveFileAs(ViewContext context, QString path, QString name)
{
    const ApiException unreadable(QStringLiteral("FILE_READ_FAILED"),
                                  localizedPick(context.localizations(), "无法读取这个文件", "This file could not be read"));
    auto readWhole = [path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
    QCoro::Task<std::optional<QByteArray>> reading = runOnThreadPool(std::move(readWhole));
    std::optional<QByteArray> read = co_await std::move(reading);
    // None means the file could not be opened. An empty file gives an empty array instead and is
    // still offered for saving.
    if (!read)
        throw unreadable;
    QByteArray bytes = std::move(*read);
    QCoro::Task<bool> saving = saveBytesAs(std::move(context), std::move(bytes), std::move(name));
    co_return co_await std::move(saving);
}

std::optional<QRectF> globalRectOf(const QQuickItem *item)
{
    // An item without a window or without an area has no usable box yet.
    if (!item || !item->window() || item->width() <= 0 || item->height() <= 0)
        return std::nullopt;
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    return QRectF(topLeft, QSizeF(item->width(), item->height()));
}

} // namespace velmora
