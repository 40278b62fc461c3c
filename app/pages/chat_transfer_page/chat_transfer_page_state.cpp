/*
 * Carries out the export and import of a chat history file, both through the coroutine run(). It
 * checks the password and the account, asks for a file when importing, and then hands the slow
 * part to runBusy() as a lambda. An import works on a staging copy in the account folder and
 * deletes it whatever the outcome. An export stores its path and goes straight on to
 * shareExported(), which can also be called again later for the same file.
 */
#include "pages/chat_transfer_page/chat_transfer_page_state.h"

#include "core/async/thread_pool.h"
#include "data/chat_transfer.h"
#include "data/local/chat_database_providers.h"
#include "data/local/private_files.h"
#include "l10n/localized_pick.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace velmora {

namespace {

QString exportCaption()
{
    return localizedPick("导出加密迁移文件", "Export encrypted transfer file");
}

void removeFile(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace

ChatTransferPageState::ChatTransferPageState(QObject *parent) : PageState(parent)
{
    start();
}

ChatTransferPageState::ChatTransferPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

ChatTransferPageState::~ChatTransferPageState()
{
    m_password.fill(QChar(0));
    m_password.clear();
}

// Both constructors call this, so the cleanup runs before this object can create a staging file of
// its own. The cleanup goes by file name alone and would also delete a copy still in use.
void ChatTransferPageState::start()
{
    // An import that was cut off (a crash, a kill) leaves its staging copy behind.
    if (const std::optional<AccountFolder> folder = read(accountFolderProvider))
        chat_transfer::removeStagingLeftovers(folder->path());
}

QCoro::Task<> ChatTransferPageState::run(bool import)
{
    const ViewContext context = ViewContext::of(*this);
    // Tested before the file chooser opens, so a short password costs the user no wasted pick.
    if (!chat_transfer::passwordLongEnough(m_password)) {
        if (context.prompts())
            context.prompts()->toast(localizedPick("迁移密码（至少12位）", "Transfer password (at least 12 characters)"));
        co_return;
    }
    const std::optional<AccountFolder> folder = read(accountFolderProvider);
    const std::shared_ptr<ChatDatabase> database = read(chatDatabaseProvider);
    const std::optional<qint64> userId = read(userIdProvider);
    if (!folder || !database || !userId || !context.mounted())
        co_return;
    QString picked;
    if (import) {
        if (!context.prompts())
            co_return;
        FileChooserRequest request{FileChooserRequest::Mode::OpenOne, localizedPick("导入迁移文件", "Import transfer file"),
                                   {}, {}};
        const QStringList files = co_await context.prompts()->chooseFiles(std::move(request));
        // The page may have closed while the chooser was open, so mounted() is asked before the
        // result is used; an empty list means nothing was picked.
        if (!context.mounted() || files.isEmpty() || files.first().isEmpty())
            co_return;
        picked = files.first();
    }
    // Asked after the chooser because that wait lets other calls in: with two imports waiting on
    // choosers, the later one must stop here once the other is running.
    if (busy())
        co_return;
    // The work uses copies and this guarded pointer instead of `this`, since the object can be
    // destroyed while an export is awaited. QPointer then turns null.
    QPointer<ChatTransferPageState> self(this);
    const QString password = m_password;
    const QString accountPath = (*folder)();
    const qint64 cap = m_cap;
    // Captures live in the lambda object, not in the coroutine's frame, so runBusy() has to keep
    // the lambda until its task ends. The captured shared_ptr keeps the database alive for the
    // reference passed to ChatTransfer.
    auto work = [self, context, database, accountPath, scope = accountFolderName(*userId), password, picked, cap,
                 import]() -> QCoro::Task<> {
        ChatTransfer transfer(*database, accountPath, scope);
        if (!import) {
            const QString file = co_await transfer.exportFile(password);
            if (!self || !self->mounted())
                co_return;
            // Stored before the save dialog, so a dismissed or failed save can be repeated through
            // share() without exporting again.
            self->m_exportedPath = file;
            emit self->changed();
            co_await self->shareExported();
            co_return;
        }
        // Milliseconds are scaled to microseconds: 5 ms gives 5000. Two imports in the same
        // millisecond would get the same name, and stageCopy() refuses a target that already
        // exists.
        const QString staging = chat_transfer::stagingPath(accountPath, QDateTime::currentMSecsSinceEpoch() * 1000);
        // The error is kept so that one removeFile() call serves success and failure alike, then
        // thrown again so the task still ends as failed.
        std::exception_ptr failure;
        try {
            // Copying can take long for a large file, so it runs off the calling thread. The step
            // captures values only and touches no member from the pool.
            auto step = [picked, staging, cap] { chat_transfer::stageCopy(picked, staging, cap); };
            co_await runOnThreadPool(std::move(step));
            co_await transfer.importFile(staging, password);
        } catch (...) {
            failure = std::current_exception();
        }
        removeFile(staging);
        if (failure)
            std::rethrow_exception(failure);
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick("迁移完成，原有记录已保留", "Transfer complete. Existing history was preserved."));
    };
    auto failed = [context](std::exception_ptr) {
        if (context.prompts())
            context.prompts()->toast(
                localizedPick("密码不正确、文件损坏或账号不匹配", "Incorrect password, damaged file, or different account"));
    };
    co_await runBusy(std::move(work), QVariant(), std::move(failed));
}

QCoro::Task<> ChatTransferPageState::shareExported()
{
    const ViewContext context = ViewContext::of(*this);
    // Copied because m_exportedPath may change while the save dialog is open. An empty path means
    // nothing has been exported yet, and the call ends silently.
    const QString source = m_exportedPath;
    if (source.isEmpty() || !context.prompts())
        co_return;
    // This desktop has no share sheet: the export is saved where the user chooses.
    bool saved = false;
    try {
        QCoro::Task<bool> saving = saveFileAs(context, source, QFileInfo(source).fileName(),
                                              SaveAsOptions{exportCaption(), {QStringLiteral("*.qxchat")}});
        saved = co_await std::move(saving);
        // A false result means the user backed out and gets no toast. Only an exception reaches
        // the toast below with `saved` still false.
        if (!saved)
            co_return; // dismissed
    } catch (...) {
        saved = false;
    }
    if (context.mounted() && context.prompts())
        context.prompts()->toast(saved ? localizedPick("已保存", "Saved") : localizedPick("保存失败", "Couldn't save"));
}

} // namespace velmora
