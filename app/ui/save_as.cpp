#include "ui/save_as.h"

#include "core/api/api_exception.h"
#include "core/async/thread_pool.h"
#include "data/attachment_rules.h"
#include "l10n/localized_pick.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QFile>
#include <QFileInfo>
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
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // Only a committed file counts as saved.
    return file.commit();
}

namespace {

// The place the user chose in the save dialog, or none when dismissed.
QCoro::Task<std::optional<QString>> chooseSaveTarget(ViewContext context, QString name, SaveAsOptions options)
{
    if (!context.prompts())
        co_return std::nullopt;
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::Save;
    request.title = options.title.isEmpty() ? localizedPick(context.localizations(), "另存为", "Save as")
                                            : std::move(options.title);
    request.nameFilters = std::move(options.nameFilters);
    request.suggestedName = suggestedSaveName(name);
    QCoro::Task<QStringList> choosing = context.prompts()->chooseFiles(std::move(request));
    const QStringList chosen = co_await std::move(choosing);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

ApiException saveFailed(const ViewContext &context)
{
    return ApiException(QStringLiteral("FILE_SAVE_FAILED"), localizedPick(context.localizations(), "文件未能保存到所选位置",
                                                                          "The file could not be saved there"));
}

// Copies in chunks, so that a large file never sits in memory whole.
bool copyFileWhole(const QString &source, const QString &target)
{
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (qint64 n; (n = in.read(chunk.data(), chunk.size())) > 0;) {
        if (out.write(chunk.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

QCoro::Task<bool> saveBytesAs(ViewContext context, QByteArray bytes, QString name, SaveAsOptions options)
{
    QCoro::Task<std::optional<QString>> choosing = chooseSaveTarget(context, std::move(name), std::move(options));
    const std::optional<QString> target = co_await std::move(choosing);
    if (!target)
        co_return false;
    const ApiException failed = saveFailed(context);
    auto write = [path = *target, bytes = std::move(bytes)] { return writeFileWhole(path, bytes); };
    QCoro::Task<bool> writing = runOnThreadPool(std::move(write));
    if (!co_await std::move(writing))
        throw failed;
    co_return true;
}

QCoro::Task<bool> saveFileAs(ViewContext context, QString path, QString name, SaveAsOptions options)
{
    // Checked before the dialog, so that nobody picks a place for a file that is gone.
    const QFileInfo source(path);
    if (!source.isFile() || !source.isReadable())
        throw ApiException(QStringLiteral("FILE_READ_FAILED"),
                           localizedPick(context.localizations(), "无法读取这个文件", "This file could not be read"));
    QCoro::Task<std::optional<QString>> choosing = chooseSaveTarget(context, std::move(name), std::move(options));
    const std::optional<QString> target = co_await std::move(choosing);
    if (!target)
        co_return false;
    const ApiException failed = saveFailed(context);
    auto copy = [path, to = *target] { return copyFileWhole(path, to); };
    QCoro::Task<bool> copying = runOnThreadPool(std::move(copy));
    if (!co_await std::move(copying))
        throw failed;
    co_return true;
}

std::optional<QRectF> globalRectOf(const QQuickItem *item)
{
    if (!item || !item->window() || item->width() <= 0 || item->height() <= 0)
        return std::nullopt;
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    return QRectF(topLeft, QSizeF(item->width(), item->height()));
}

} // namespace velmora
