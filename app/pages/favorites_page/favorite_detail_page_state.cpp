/*
 * Holds one favourite for its detail page and runs what the page offers for it. setFavorite()
 * takes the favourite once and prepares by kind: a voice gets a player, an image or video starts
 * loadPreview(). Actions that need the local file go through withFile(), which fetches the path
 * under the page's busy guard and turns failures into toasts; forwarding, link opening and
 * deletion go to the shared favourite actions. Coroutines that touch the page after a wait recheck
 * it through a QPointer, and changed() is the one signal behind the QML properties.
 */
#include "pages/favorites_page/favorite_detail_page_state.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/attachments.h"
#include "data/bubble_texts.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/favorites_page/favorites_rules.h"
#include "platform/video_frames.h"
#include "state/attachment_store_provider.h"
#include "state/audio_player.h"
#include "state/chat_providers.h"
#include "state/voice_player.h"
#include "ui/common.h"
#include "ui/media_preview.h"
#include "ui/open_local_file.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/task_files.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace velmora {

FavoriteDetailPageState::FavoriteDetailPageState(QObject *parent) : PageState(parent)
{
    // Titles, meta and menu labels are computed on read in the current language, so a language
    // switch only has to signal changed() for QML to read them again.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &FavoriteDetailPageState::changed);
}

FavoriteDetailPageState::FavoriteDetailPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &FavoriteDetailPageState::changed);
}

FavoriteDetailPageState::~FavoriteDetailPageState()
{
    // Ended here, while all members still exist, so no completion arrives once their destruction
    // has begun.
    m_completion.cancel();
}

void FavoriteDetailPageState::setFavoriteValue(const QVariant &value)
{
    // A variant that can't become a Favorite is ignored and leaves the first assignment still
    // open.
    if (value.canConvert<Favorite>())
        setFavorite(value.value<Favorite>());
}

void FavoriteDetailPageState::setFavorite(Favorite favorite)
{
    // Only the first favourite counts: the player and preview below are prepared for it and are
    // not rebuilt for another.
    if (m_set)
        return;
    m_set = true;
    m_favorite = std::move(favorite);
    if (m_favorite.kind == QLatin1String("voice")) {
        const FavoritePlayerFactory factory = read(favoritePlayerFactoryProvider);
        // Without a factory the player stays null, and toggleVoiceTask() then does nothing.
        m_player = factory ? factory() : nullptr;
        if (m_player) {
            QPointer<FavoriteDetailPageState> self(this);
            m_completion = m_player->completions().listen([self](const bool &) {
                if (self && self->mounted()) {
                    // The recording has ended, so the flag falls back and the next toggle plays
                    // instead of stopping.
                    self->m_playing = false;
                    emit self->changed();
                }
            });
        }
    }
    if (m_favorite.kind == QLatin1String("image") || m_favorite.kind == QLatin1String("video"))
        (void)loadPreview();
    emit changed();
}

QString FavoriteDetailPageState::sizeText() const
{
    return formatByteSize(m_favorite.size);
}

QString FavoriteDetailPageState::voiceTitle() const
{
    return favorites::voiceTitle(appShowsChinese(), m_favorite);
}

QString FavoriteDetailPageState::meta() const
{
    return favorites::detailMeta(appShowsChinese(), m_favorite);
}

QList<ChoiceValue> FavoriteDetailPageState::menu() const
{
    const bool zh = appShowsChinese();
    QList<ChoiceValue> out;
    for (const favorites::DetailMenu entry : favorites::detailMenu(m_favorite.kind)) {
        // The enum value is the choice's id; chooseMenu() takes it as an int and menuTask() casts
        // it back to the same enum.
        ChoiceValue choice = makeChoice(int(entry), favorites::detailMenuLabel(zh, entry));
        choice.destructive = entry == favorites::DetailMenu::Delete;
        out.append(choice);
    }
    return out;
}

AsyncFace FavoriteDetailPageState::previewFace() const
{
    // Tested before the loaded flag, since a failed load leaves m_previewLoaded false and would
    // otherwise show as loading.
    if (m_previewError)
        return {AsyncFace::Error, Failure(m_previewError)};
    if (!m_previewLoaded)
        return {AsyncFace::Loading, {}};
    return {AsyncFace::Data, {}};
}

QString FavoriteDetailPageState::previewError() const
{
    return m_previewError ? chatErrorText(AppLocale::instance().localizations(), m_previewError) : QString();
}

QCoro::Task<QString> FavoriteDetailPageState::favoriteFile()
{
    const FavoriteServices services = read(favoriteServicesProvider);
    // Thrown rather than answered with an empty path, so callers handle it like any other failure
    // to get the file.
    if (!services.files)
        throw ApiException(QStringLiteral("API_SIGNED_OUT"), QStringLiteral("Signed out"));
    co_return co_await services.files->path(m_favorite);
}

QCoro::Task<> FavoriteDetailPageState::loadPreview()
{
    // Each load takes a new number and drops its result if a later one has started: when a retry
    // raises the counter from 1 to 2, the answer of load 1 no longer matches and changes nothing.
    const int generation = ++m_previewGeneration;
    m_previewError = nullptr;
    m_previewLoaded = false;
    emit changed();
    const std::shared_ptr<AttachmentStore> store = read(attachmentStoreProvider);
    const bool video = m_favorite.kind == QLatin1String("video");
    QPointer<FavoriteDetailPageState> self(this);
    // Results wait in locals, so nothing reaches the properties before the check that follows the
    // waits.
    QString path;
    std::optional<QString> poster;
    std::exception_ptr failure;
    try {
        path = co_await favoriteFile();
        if (video)
            poster = co_await VideoFrames::poster(path, store);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->mounted() || generation != self->m_previewGeneration)
        co_return;
    m_previewError = failure;
    // When only the poster failed, the path is already known and is kept, so openMedia() still
    // works beside the error.
    m_path = path;
    // A video without a poster still counts as loaded; its picture is just empty.
    m_picture = video ? poster.value_or(QString()) : path;
    m_previewLoaded = !failure;
    emit changed();
}

void FavoriteDetailPageState::retryPreview()
{
    (void)loadPreview();
}

void FavoriteDetailPageState::openMedia()
{
    // Empty until a preview load has got hold of the file.
    if (m_path.isEmpty())
        return;
    PreviewOptions options;
    options.path = m_path;
    options.video = m_favorite.kind == QLatin1String("video");
    runWithErrorToast(showMediaPreviewWindow(ViewContext::of(*this), favorites::previewName(m_favorite), options),
                      ViewContext::of(*this));
}

QCoro::Task<bool> FavoriteDetailPageState::withFile(std::function<QCoro::Task<>(QString path)> action)
{
    QPointer<FavoriteDetailPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // The path is fetched inside the guarded step, so a slow fetch counts as busy too.
    BusyAction step = [self, action = std::move(action)]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const QString path = co_await self->favoriteFile();
        co_await action(path);
    };
    BusyErrorHandler onError = [context](std::exception_ptr error) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(chatErrorText(context.localizations(), error));
    };
    co_return co_await runBusy(std::move(step), QVariant(), std::move(onError));
}

void FavoriteDetailPageState::toggleVoice()
{
    (void)toggleVoiceTask();
}

QCoro::Task<> FavoriteDetailPageState::toggleVoiceTask()
{
    if (!m_player)
        co_return;
    // Stopping needs no file and skips the busy guard, so it works at once even while another
    // action runs.
    if (m_playing) {
        m_player->stop();
        m_playing = false;
        emit changed();
        co_return;
    }
    QPointer<FavoriteDetailPageState> self(this);
    const std::shared_ptr<VoicePlayer> conversation = read(voicePlayerProvider);
    auto playing = withFile([self, conversation](QString path) -> QCoro::Task<> {
        // One recording at a time: the conversation's stops first.
        if (conversation)
            conversation->stop();
        // The page may have closed while the file was being fetched, and its player went with it.
        if (!self || !self->m_player)
            co_return;
        co_await self->m_player->play(path);
        if (self && self->mounted()) {
            // Set only after play() has returned: a failed start throws past it, leaves the flag
            // false and ends in withFile()'s toast.
            self->m_playing = true;
            emit self->changed();
        }
    });
    co_await std::move(playing);
}

void FavoriteDetailPageState::openFile()
{
    // Context and opener are read before the wait, so the lambda needs nothing from this page.
    const ViewContext context = ViewContext::of(*this);
    const LocalFileOpener opener = read(localFileOpenerProvider);
    (void)withFile([context, opener](QString path) -> QCoro::Task<> {
        // A program or script is shown in its folder, never started.
        auto opening = openReceivedFile(context, opener, std::move(path));
        co_await std::move(opening);
    });
}

void FavoriteDetailPageState::openLinkNow()
{
    (void)openFavoriteLink(ViewContext::of(*this), m_favorite);
}

void FavoriteDetailPageState::chooseMenu(int entry)
{
    (void)menuTask(entry);
}

QCoro::Task<> FavoriteDetailPageState::menuTask(int entry)
{
    QPointer<FavoriteDetailPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    const FavoriteServices services = read(favoriteServicesProvider);
    // A copy, because the steps below may still need the favourite after the page has closed.
    const Favorite favorite = m_favorite;
    // A value that matches no case does nothing.
    switch (favorites::DetailMenu(entry)) {
    case favorites::DetailMenu::Forward: {
        auto forwarding = forwardFavorite(context, services, favorite);
        co_await std::move(forwarding);
        break;
    }
    case favorites::DetailMenu::Copy:
        QGuiApplication::clipboard()->setText(favorite.content);
        if (context.prompts())
            context.prompts()->toast(localizedPick("已复制", "Copied"));
        break;
    case favorites::DetailMenu::SaveAs: {
        auto saving = withFile([context, favorite](QString path) -> QCoro::Task<> {
            auto asking = saveFileAs(context, std::move(path), favorites::saveName(favorite));
            // A false answer ends without a toast; an exception goes to withFile()'s handler
            // instead.
            const bool saved = co_await std::move(asking);
            if (saved && context.mounted() && context.prompts())
                context.prompts()->toast(localizedPick("已保存", "Saved"));
        });
        co_await std::move(saving);
        break;
    }
    case favorites::DetailMenu::Delete: {
        auto deleting = deleteFavorite(context, services, favorite);
        const bool deleted = co_await std::move(deleting);
        // Signalled only after a successful deletion: the page then closes with true, and the list
        // drops its row without a reload.
        if (deleted && self && self->mounted())
            emit self->deleted();
        break;
    }
    }
}

} // namespace velmora
