/*
 * Hands a received file to the opener unless isExecutableFile() flags it; a flagged file leads to
 * a question instead, and at most its folder is opened. Both branches report a missing or refusing
 * opener through the same toast.
 */
#include "ui/open_local_file.h"

#include "data/bubble_texts.h"
#include "l10n/localized_pick.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QFileInfo>
#include <optional>

namespace velmora {

QCoro::Task<> openReceivedFile(ViewContext context, std::function<bool(const QString &)> opener, QString path)
{
    const AppLocalizations &l10n = context.localizations();
    const auto noApp = [&context, &l10n] {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick(l10n, "没有可以打开此文件的应用", "No app can open this file"));
    };
    if (!isExecutableFile(path)) {
        if (!opener || !opener(path))
            noApp();
        co_return;
    }
    // Stays empty when there are no prompts, so an executable file then opens nothing.
    std::optional<QVariant> choice;
    if (context.prompts()) {
        DialogRequest request;
        request.title = localizedPick(l10n, "这是可执行文件", "This file can run programs");
        request.message = localizedPick(l10n, "打开它可能会运行其中的程序。只有在信任发送者时，才在文件夹中处理它。",
                                        "Opening it may run the program inside. Handle it from its folder only if "
                                        "you trust the sender.");
        // Cancel carries an invalid QVariant, whose toString() is empty and so never matches
        // "reveal".
        request.actions = {{localizedPick(l10n, "取消", "Cancel"), QVariant(), DialogTone::Normal},
                           {localizedPick(l10n, "在文件夹中显示", "Show in folder"), QStringLiteral("reveal"),
                            DialogTone::Primary}};
        QCoro::Task<std::optional<QVariant>> asking = context.prompts()->dialog(std::move(request));
        choice = co_await std::move(asking);
    }
    // For /tmp/in/run.sh the opener gets /tmp/in, never the file itself.
    if (choice && choice->toString() == QLatin1String("reveal") && context.mounted() &&
        (!opener || !opener(QFileInfo(path).absolutePath())))
        noApp();
}

} // namespace velmora
