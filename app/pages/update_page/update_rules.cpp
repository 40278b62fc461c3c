/*
 * Turns an UpdateState into what the update page and the banner show, with no state of its own.
 * The page uses bodyOf for its main part and actionBarOf for its button and note; the layer gives
 * bannerStep the states before and after a change. Texts are picked in the language in force at
 * the time of the call, so a caller that keeps them must ask again when the language changes.
 */
#include "pages/update_page/update_rules.h"

#include "core/format/format.h"
#include "core/format/time_labels.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "state/updates/update_state.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

struct FailureRow {
    const char *reason;
    const char *zh;
    const char *en;
};

// Searched from the top by exact code. A code without a row falls to the general download text in
// updateFailureText, so a new reason needs a row here to get its own words.
const FailureRow kFailureRows[] = {
    {"network", "检查更新失败，请检查网络后重试", "Couldn't check for updates. Check the connection and try again"},
    {"verify", "安装包校验失败，已停止安装", "The installer failed verification and wasn't installed"},
    {"checksum", "安装包已损坏，请重新下载", "The download is damaged. Download it again"},
    {"signer", "安装包签名与已安装的栖木邻里不一致，已停止安装",
     "The package isn't signed like the installed Qimu Linli, so it wasn't installed"},
    {"installer", "无法打开系统安装程序，请稍后重试", "Couldn't open the system installer. Try again later"},
    {"incomplete", "安装包不完整，请重新下载", "The download is incomplete. Download it again"},
    {"mismatch", "安装包与当前应用不匹配", "The package doesn't match this app"},
    {"untrusted", "更新来源不可信，已停止", "The update source is not trusted"},
    {"storage", "应用存储暂不可用", "App storage is unavailable"},
    {"older", "当前已是此版本或更高版本", "This version or a newer one is already installed"},
    {"removed", "下载已被移除，请重试", "The download was removed. Try again"},
};

} // namespace

QString updateFailureText(const std::optional<QString> &reason)
{
    if (reason) {
        for (const FailureRow &row : kFailureRows) {
            if (*reason == QLatin1String(row.reason))
                return localizedPick(row.zh, row.en);
        }
    }
    return localizedPick("下载失败，请检查网络和存储空间后重试",
                         "Download failed. Check the connection and storage and try again");
}

namespace update {

Body bodyOf(const UpdateState &state)
{
    // A known release comes before the failure: when its download fails, the page keeps showing
    // the release and the action bar carries the error. Body::Failed is therefore left for a
    // failure with no release. Latest wins even when a release is set.
    if (state.release && state.stage != UpdateStage::Latest)
        return Body::Release;
    if (state.stage == UpdateStage::Latest)
        return Body::UpToDate;
    if (state.stage == UpdateStage::Failed)
        return Body::Failed;
    // Idle without a release lands here too, so a page opened before the first check shows
    // checking.
    return Body::Checking;
}

std::optional<double> downloadFraction(qint64 received, qint64 total)
{
    // Also keeps the division below away from zero. With a known total the result is clamped, so
    // 120 bytes of 100 give 1.0.
    if (total < 1)
        return std::nullopt;
    return std::clamp(double(received) / double(total), 0.0, 1.0);
}

ActionBar actionBarOf(const UpdateState &state)
{
    ActionBar bar;
    switch (state.stage) {
    case UpdateStage::Downloading: {
        const QString leave = localizedPick("可以离开此页面，下载会在后台继续",
                                            "You can leave this page. The download continues in the background.");
        bar.primary = Primary::Progress;
        bar.fraction = downloadFraction(state.received, state.total);
        if (bar.fraction) {
            // Rounded down, so 100% appears only when all bytes are in: 299 of 300 is 99.67 and
            // shows 99%.
            const int percent = int(std::floor(*bar.fraction * 100.0));
            bar.valueText = QString::number(percent) + QLatin1Char('%');
            bar.label = localizedPick("正在下载 ", "Downloading ") + bar.valueText;
        } else {
            bar.label = localizedPick("正在下载…", "Downloading…");
        }
        // Tests the same limit as downloadFraction, so the sizes and the percentage appear or are
        // absent together.
        bar.note = state.total >= 1 ? formatByteSize(state.received) + QStringLiteral(" / ") +
                                          formatByteSize(state.total) + QLatin1Char('\n') + leave
                                    : leave;
        bar.second = localizedPick("取消下载", "Cancel download");
        return bar;
    }
    case UpdateStage::Permission:
        bar.note = localizedPick("首次更新需要允许「栖木邻里」安装应用，设置后返回这里会自动继续",
                                 "The first update needs permission for Qimu Linli to install apps. Come back here "
                                 "afterwards and it continues.");
        bar.primary = Primary::AllowInstall;
        bar.label = localizedPick("允许安装", "Allow installing");
        return bar;
    case UpdateStage::Ready:
        bar.note = localizedPick("安装时会关闭栖木邻里，完成后自动重新打开",
                                 "Qimu Linli closes while it installs and opens again afterwards");
        bar.primary = Primary::Install;
        bar.label = localizedPick("立即重启安装", "Restart and install");
        return bar;
    case UpdateStage::Installing:
        bar.primary = Primary::Opening;
        bar.label = localizedPick("正在打开安装程序…", "Opening the installer…");
        return bar;
    case UpdateStage::Failed:
        bar.note = updateFailureText(state.reason);
        bar.noteIsError = true;
        bar.primary = Primary::DownloadAgain;
        bar.label = localizedPick("重新下载", "Download again");
        return bar;
    case UpdateStage::Available:
    case UpdateStage::Idle:
    case UpdateStage::Checking:
    case UpdateStage::Latest:
        break;
    }
    // Reached by the stages that break out of the switch. The page shows this bar only with a
    // release, but gets a complete one in every stage.
    bar.primary = Primary::Download;
    bar.label = localizedPick("下载更新", "Download");
    return bar;
}

// Joins only the parts that are known. An empty or unreadable date or a size of 0 drops its part
// along with the separator, and with neither the result is empty.
QString releaseMeta(const ClientRelease &release)
{
    QStringList parts;
    const QDateTime published = QDateTime::fromString(release.pubDate, Qt::ISODateWithMs);
    if (!release.pubDate.isEmpty() && published.isValid()) {
        const QString tag = appShowsChinese() ? QStringLiteral("zh-CN") : QStringLiteral("en-US");
        const QString date = formatSkeleton(tag, QStringLiteral("yMMMd"), published.toMSecsSinceEpoch());
        parts << (appShowsChinese() ? date + QStringLiteral(" 发布") : QStringLiteral("Released ") + date);
    }
    if (release.size > 0)
        parts << formatByteSize(release.size);
    return parts.join(QStringLiteral(" · "));
}

// The order of the tests is the rule. For example, Checking to Available with shouldPrompt gives
// ShowAvailable, but Keep while an update page is open.
BannerStep bannerStep(const UpdateState &previous, const UpdateState &next, const BannerContext &context)
{
    // Progress within one stage, such as bytes arriving during a download, never touches the
    // banner.
    if (previous.stage == next.stage)
        return BannerStep::Keep;
    // Comes before the context test, so an outdated banner is also taken down during a call or in
    // the background.
    if (!next.release || next.stage == UpdateStage::Latest)
        return BannerStep::Hide;
    if (!context.foreground || context.openPages >= 1 || context.inCall)
        return BannerStep::Keep;
    if (context.shouldPrompt)
        return BannerStep::ShowAvailable;
    // Only a download that ends just now is announced. Permission to Ready, or Idle to Ready,
    // keeps the banner as it is.
    if (previous.stage == UpdateStage::Downloading &&
        (next.stage == UpdateStage::Ready || next.stage == UpdateStage::Permission))
        return BannerStep::ShowReady;
    return BannerStep::Keep;
}

QString bannerTitle(bool ready, const QString &version)
{
    if (ready)
        return localizedPick("新版本已下载完成", "The new version is ready");
    return appShowsChinese() ? QStringLiteral("发现新版本 ") + version
                             : QStringLiteral("Version ") + version + QStringLiteral(" is available");
}

QString bannerSubtitle(bool ready)
{
    return ready ? localizedPick("轻触安装", "Tap to install") : localizedPick("轻触查看更新内容", "Tap to see what's new");
}

} // namespace update
} // namespace velmora
