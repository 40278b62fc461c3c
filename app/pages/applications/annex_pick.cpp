/*
 * Runs a single coroutine from the file dialog to the id of the uploaded annex, testing the size
 * once on the file's metadata and once on the bytes read. The kind decides the dialog title, the
 * byte limit given to the re-encoding and which upload is called. The view is checked again after
 * the dialog, the preparation and the upload, and a closed one ends the run with nullopt instead
 * of an error.
 */
#include "pages/applications/annex_pick.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/applications_repository.h"
#include "data/attachment_rules.h"
#include "data/image_prepare.h"
#include "l10n/localized_pick.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QFileInfo>

namespace velmora {

QCoro::Task<std::optional<PickedAnnex>> pickAndUploadAnnex(ViewContext context,
                                                           std::shared_ptr<ApplicationsRepository> repository,
                                                           AnnexKind kind)
{
    if (!context.prompts())
        co_return std::nullopt;
    FileChooserRequest request;
    request.title = kind == AnnexKind::License ? localizedPick("选择营业执照", "Choose the business license")
                                               : localizedPick("选择头像", "Choose an avatar");
    request.nameFilters = {localizedPick("图片", "Images") + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
    const QStringList picked = co_await context.prompts()->chooseFiles(std::move(request));
    if (picked.isEmpty() || !context.mounted())
        co_return std::nullopt;
    const QFileInfo info(picked.first());
    // A file that does not exist counts as 0 bytes and meets the same refusal as an empty one. A
    // size of 20'971'520 passes, 20'971'521 does not.
    const qint64 size = info.exists() ? info.size() : 0;
    if (size < 1 || size > kAnnexPickBytes)
        throw ApiException(QStringLiteral("IMAGE_TOO_LARGE"), QStringLiteral("请选择 20 MB 以内的图片"));
    // One byte over: a file that grew since is refused by the preparation, not read whole.
    PickedFile file{info.absoluteFilePath(), info.fileName(), std::nullopt};
    QByteArray bytes = co_await readPickedFileBytes(std::move(file), kAnnexPickBytes + 1);
    if (bytes.size() > kAnnexPickBytes)
        throw ApiException(QStringLiteral("IMAGE_TOO_LARGE"), QStringLiteral("请选择 20 MB 以内的图片"));
    const bool license = kind == AnnexKind::License;
    const qint64 limit = license ? ApplicationsRepository::kLicenseBytes : ApplicationsRepository::kAvatarBytes;
    QString name = safeFileName(info.fileName());
    PreparedImage prepared = co_await prepareImage(std::move(bytes), std::move(name), limit, true);
    if (!context.mounted())
        co_return std::nullopt;
    // Holds its own copy of the context, so it does not depend on this coroutine's locals.
    std::function<bool()> stopped = [context] { return !context.mounted(); };
    std::int64_t annex = 0;
    if (license)
        annex = co_await repository->uploadLicense(prepared.bytes, prepared.name, std::move(stopped));
    else
        annex = co_await repository->uploadAvatar(prepared.bytes, prepared.name, std::move(stopped));
    // The upload may have finished by now; its id is dropped, and the caller sees the same nullopt
    // as for a cancelled dialog.
    if (!context.mounted())
        co_return std::nullopt;
    co_return PickedAnnex{annex, std::move(prepared.bytes)};
}

} // namespace velmora
