/*
 * Mirrors the session user and that user's signature for the profile page, and runs the edits of
 * name, signature and picture as coroutines. An edit notes its view context, asks through a
 * dialog, sheet or file chooser, and checks that the context is still mounted before it goes on.
 * The writing then runs as a step under runBusy(): first the repository, then the session,
 * directory or signature provider. Edits don't touch m_user or m_signature themselves; a new value
 * reaches the page through the provider callbacks.
 */
#include "pages/profile_page/profile_page_state.h"

#include "core/format/format.h"
#include "data/avatar_picture.h"
#include "data/mine.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "state/directory.h"
#include "state/mine.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRectF>

namespace velmora {

namespace {

// Travels through the action sheet as an int and comes back in a QVariant. avatarTask() tests only
// for RemovePhoto, so another value goes on to the file chooser.
enum AvatarChoice { ChangePhoto = 1, RemovePhoto = 2 };

// The session user with a new avatar, then the directory, whose refresh may fail unseen.
QCoro::Task<> showNewAvatar(ProviderContainer &container, AppUser user, QString avatar)
{
    user.avatar = std::move(avatar);
    // Awaited, so a failure here reaches the calling step and the directory is not refreshed; the
    // refresh itself is started and not waited for.
    co_await container.notifier(sessionProvider)->updateUser(std::move(user));
    (void)ignoreRefreshFailure(container.notifier(directoryProvider)->refresh());
}

} // namespace

ProfilePageState::ProfilePageState(QObject *parent) : PageState(parent)
{
    start();
}

ProfilePageState::ProfilePageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void ProfilePageState::start()
{
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        const SessionState *known = session.valueOrNull();
        // A session without a value and an empty one both become nullopt, which leaves the page a
        // single case for "no user".
        std::optional<AppUser> user = known && *known ? std::optional<AppUser>((*known)->user) : std::nullopt;
        if (user == m_user)
            return;
        m_user = std::move(user);
        // Comes before the signal, so that a reader of signatureText() never gets the previous
        // user's signature beside the new user's name.
        followSignature();
        emit changed();
    });
}

void ProfilePageState::followSignature()
{
    // 0 stands for no user. A changed name under the same id returns below and keeps the
    // subscription; going from id 7 to 9 drops the signature and listens anew.
    const qint64 id = m_user ? m_user->id : 0;
    if (id == m_signatureOf)
        return;
    m_signatureOf = id;
    m_signature.reset();
    // Let go here and not just replaced further down, because the return for a missing user would
    // otherwise leave the old subscription held.
    m_signatureWatch = ProviderSubscription();
    if (id <= 0)
        return;
    // Three cases: a settled value is taken, a value that is still loading leaves m_signature as
    // it is, and no value at all clears it, which also keeps signatureTask() from opening its
    // dialog.
    m_signatureWatch = container().listen(
        signatureProvider(id),
        [this](const AsyncValue<QString> &value) {
            // A reload keeps showing the signature it replaces.
            if (const QString *text = value.valueOrNull(); text && !value.isLoading())
                m_signature = *text;
            else if (!value.valueOrNull())
                m_signature.reset();
            emit changed();
        },
        true);
}

QString ProfilePageState::signatureText() const
{
    if (!m_signature)
        return QString();
    return m_signature->isEmpty() ? localizedPick("未设置", "Not set") : *m_signature;
}

void ProfilePageState::copyAccount()
{
    if (!m_user)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_user->account);
    const ViewContext context = ViewContext::of(*this);
    if (context.mounted() && context.prompts())
        context.prompts()->toast(localizedPick("已复制", "Copied"));
}

void ProfilePageState::openCard()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("my-card"));
}

QCoro::Task<> ProfilePageState::nameTask()
{
    if (busy() || !m_user)
        co_return;
    // Taken before the first suspension, so that it can tell afterwards whether the page is still
    // there; members are read again only once mounted() has said yes.
    const ViewContext context = ViewContext::of(*this);
    // A user without a nickname is shown by the account name: the field starts empty.
    PromptOptions options;
    options.hint = localizedPick("最多 20 个字，留空则显示账号", "Up to 20 characters. Empty shows your account name.");
    options.initial = m_user->name == m_user->account ? QString() : m_user->name;
    options.maxLength = 20;
    const std::optional<QString> text = co_await showPromptDialog(context, localizedPick("昵称", "Name"), options);
    // No text means the dialog gave no answer. An empty string is an answer and goes on to the
    // service.
    if (!text || !context.mounted())
        co_return;
    // The step captures the container's address, the repository and the text, but not `this`, so
    // it touches no page member after a suspension.
    ProviderContainer *container = &this->container();
    const auto repository = read(repositoryProvider);
    auto step = [container, repository, nickname = *text]() -> QCoro::Task<> {
        co_await repository->setNickname(nickname);
        co_await container->notifier(sessionProvider)->retry();
        (void)ignoreRefreshFailure(container->notifier(directoryProvider)->refresh());
    };
    co_await runBusy(std::move(step));
}

QCoro::Task<> ProfilePageState::signatureTask()
{
    // A signature that has not loaded can't be edited: the dialog starts from it and the answer is
    // compared with it.
    if (busy() || !m_user || !m_signature)
        co_return;
    const ViewContext context = ViewContext::of(*this);
    const QString current = *m_signature;
    PromptOptions options;
    options.hint = localizedPick("写下你的个性签名", "Write your signature");
    options.initial = current;
    options.maxLength = 30;
    options.maxLines = 3;
    const std::optional<QString> text =
        co_await showPromptDialog(context, localizedPick("个性签名", "Signature"), options);
    // Unchanged text sends nothing. Clearing "hi" to "" is a change and is sent as an empty
    // signature.
    if (!text || *text == current || !context.mounted())
        co_return;
    ProviderContainer *container = &this->container();
    const auto repository = read(mineRepositoryProvider);
    // The id is copied now, so the signature invalidated later belongs to this user even if the
    // session changes during the call.
    auto step = [container, repository, signature = *text, id = m_user->id]() -> QCoro::Task<> {
        co_await repository->setSignature(signature);
        // Reached only when the service call has not thrown; after a failure the provider keeps
        // what it had.
        container->invalidate(signatureProvider(id));
    };
    co_await runBusy(std::move(step));
}

QCoro::Task<> ProfilePageState::avatarTask()
{
    if (busy() || !m_user)
        co_return;
    const ViewContext context = ViewContext::of(*this);
    std::vector<SheetAction> actions{{int(ChangePhoto), localizedPick("更换头像", "Change photo"), false, false}};
    if (!m_user->avatar.isEmpty())
        actions.push_back({int(RemovePhoto), localizedPick("移除头像", "Remove photo"), true, false});
    const std::optional<QVariant> chosen = co_await showActionSheet(context, std::move(actions));
    if (!chosen || !context.mounted())
        co_return;
    if (chosen->toInt() == RemovePhoto) {
        ProviderContainer *container = &this->container();
        const auto repository = read(repositoryProvider);
        auto step = [container, repository, user = *m_user]() -> QCoro::Task<> {
            (void)co_await repository->setAvatar(QString());
            // Removed whatever the answer names.
            co_await showNewAvatar(*container, user, QString());
        };
        co_await runBusy(std::move(step));
        co_return;
    }
    if (!context.prompts())
        co_return;
    FileChooserRequest request;
    request.title = localizedPick("选择头像", "Choose a photo");
    request.nameFilters = {localizedPick("图片", "Images") + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
    const QStringList picked = co_await context.prompts()->chooseFiles(std::move(request));
    // Guards first() against an empty list; of several files only the first is used.
    if (picked.isEmpty() || !context.mounted())
        co_return;
    co_await uploadAvatar(picked.first());
}

// Two busy steps with the crop page between them: reading and decoding the file, then rendering
// and sending the square. While the user crops, neither step is running.
QCoro::Task<> ProfilePageState::uploadAvatar(QString path)
{
    const ViewContext context = ViewContext::of(*this);
    // Shared with the reading step, which fills it. The step catches its own exceptions, so an
    // optional that is still empty after runBusy() is how a refused file shows here.
    auto source = std::make_shared<std::optional<AvatarSource>>();
    auto reading = [context, path, source]() -> QCoro::Task<> {
        try {
            // A file over the limit is refused unread (and one that grows meanwhile is cut at
            // one byte over, which decodeAvatarSource refuses).
            if (QFileInfo(path).size() > avatar::kMaxFileBytes)
                throw AvatarRejected(QStringLiteral("unreadable"));
            PickedFile file{path, QFileInfo(path).fileName(), std::nullopt};
            QByteArray bytes = co_await readPickedFileBytes(std::move(file), avatar::kMaxFileBytes + 1);
            *source = co_await loadAvatarSource(std::move(bytes));
        } catch (const AvatarRejected &rejected) {
            if (context.mounted() && context.prompts())
                context.prompts()->toast(rejected.reason == QLatin1String("small")
                                             ? localizedPick("图片太小，请换一张", "This picture is too small. Choose another.")
                                             : localizedPick("无法读取这张图片，请换一张", "Can't read this picture. Choose another."));
        } catch (...) {
            if (context.mounted() && context.prompts())
                context.prompts()->toast(localizedPick("无法读取这张图片，请换一张", "Can't read this picture. Choose another."));
        }
    };
    co_await runBusy(std::move(reading));
    if (!*source || !context.mounted())
        co_return;
    QVariantMap properties;
    properties.insert(QStringLiteral("source"), QVariant::fromValue(**source));
    const std::optional<QVariant> cropped =
        co_await pushNamedPage(context, QStringLiteral("avatar-crop"), std::move(properties));
    // The crop page answers with a QRectF once its picture is ready and with an empty QVariant
    // before that; anything but a rectangle ends the task without an upload.
    if (!cropped || !cropped->canConvert<QRectF>() || !context.mounted())
        co_return;
    const QRectF square = cropped->toRectF();
    // isValid() asks for a width and height above zero. The user is tested again because the
    // session may have ended while the crop page was open.
    if (!square.isValid() || !m_user)
        co_return;
    ProviderContainer *container = &this->container();
    const auto repository = read(repositoryProvider);
    // Moves the picture out of the shared holder, so `source` must not be read after this.
    auto step = [container, repository, user = *m_user, picture = std::move(**source), square]() -> QCoro::Task<> {
        QString image = co_await renderAvatar(picture, square);
        // What the session gets is the string the service answers with, not the image that was
        // sent.
        QString avatar = co_await repository->setAvatar(std::move(image));
        co_await showNewAvatar(*container, user, std::move(avatar));
    };
    co_await runBusy(std::move(step));
}

} // namespace velmora
