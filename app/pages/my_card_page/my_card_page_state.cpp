/*
 * Holds the state of two pages: the user's own QR card and the lookup of a scanned one. The card
 * page combines the session user, the privacy settings and a token that is loaded on creation and
 * replaced by a reset; m_generation decides which token request may still write its result. The
 * lookup page starts with its first code and ends as a person page, the own-card state or a
 * failure. Their coroutines check after each wait that the page still exists before they touch it.
 */
#include "pages/my_card_page/my_card_page_state.h"

#include "core/format/share_links.h"
#include "data/mine.h"
#include "l10n/localized_pick.h"
#include "pages/my_card_page/my_card_rules.h"
#include "state/friend_privacy.h"
#include "state/mine.h"
#include "ui/card_export.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/person_opener.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

namespace velmora {

MyCardPageState::MyCardPageState(QObject *parent) : PageState(parent)
{
    start();
}

MyCardPageState::MyCardPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void MyCardPageState::start()
{
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        const SessionState *known = session.valueOrNull();
        m_user = known && *known ? std::optional<AppUser>((*known)->user) : std::nullopt;
        emit changed();
    });
    watch(friendPrivacyProvider, [this](const AsyncValue<Json> &value) {
        // An error drops the settings even if an older value is still held, so caption() then
        // passes null, just as it does before the first value arrives.
        const Json *settings = value.hasError() ? nullptr : value.valueOrNull();
        m_privacy = settings ? std::optional<Json>(*settings) : std::nullopt;
        emit changed();
    });
    (void)loadToken();
}

AsyncFace MyCardPageState::face() const
{
    // An error comes first, whether or not the user is known. A token without a session user still
    // gives Loading, because the card needs both.
    if (m_error)
        return {AsyncFace::Error, Failure(m_error)};
    return {m_token && m_user ? AsyncFace::Data : AsyncFace::Loading, {}};
}

QString MyCardPageState::qrText() const
{
    return m_token ? cardShareUri(*m_token).toString(QUrl::FullyEncoded) : QString();
}

QString MyCardPageState::caption() const
{
    return my_card::caption(m_privacy ? &*m_privacy : nullptr);
}

QCoro::Task<> MyCardPageState::loadToken()
{
    // Each load takes a new number and only the latest may store its outcome. If retry() starts
    // load 2 while load 1 is running, load 1 finds 1 != 2 when it returns and drops its token or
    // its error.
    const int generation = ++m_generation;
    m_error = nullptr;
    m_token.reset();
    emit changed();
    QPointer<MyCardPageState> self(this);
    const auto repository = read(mineRepositoryProvider);
    try {
        QCoro::Task<QString> loading = repository->cardToken();
        QString token = co_await std::move(loading);
        // The guarded pointer is tested first, since the page may have been deleted during the
        // wait and its members can be read only after that.
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        self->m_token = std::move(token);
    } catch (...) {
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        self->m_error = std::current_exception();
    }
    emit self->changed();
}

// The button's rectangle is taken now, while the button is known to exist; the card is passed as a
// QPointer, which turns null if the item is deleted before the task uses it.
void MyCardPageState::share(QQuickItem *card, QQuickItem *button)
{
    (void)shareTask(QPointer<QQuickItem>(card), globalRectOf(button));
}

void MyCardPageState::save(QQuickItem *card)
{
    (void)saveTask(QPointer<QQuickItem>(card));
}

QCoro::Task<> MyCardPageState::shareTask(QPointer<QQuickItem> card, std::optional<QRectF> origin)
{
    return shareCardPicture(*this, std::move(card), origin, QString::fromLatin1(my_card::kImageName),
                            localizedPick("我的二维码", "My QR code"));
}

QCoro::Task<> MyCardPageState::saveTask(QPointer<QQuickItem> card)
{
    return saveCardPicture(*this, std::move(card), QString::fromLatin1(my_card::kImageName));
}

QCoro::Task<> MyCardPageState::resetTask()
{
    // Checked before the dialog, so no confirmation is asked for while another action is running.
    if (busy())
        co_return;
    const ViewContext context = ViewContext::of(*this);
    const bool confirmed = co_await showConfirm(
        context, localizedPick("重置二维码", "Reset QR code"),
        localizedPick("重置后，之前的二维码将不能再用来添加你。",
                      "After a reset, your old QR code can no longer be used to add you."));
    if (!confirmed || !context.mounted())
        co_return;
    QPointer<MyCardPageState> self(this);
    const auto repository = read(mineRepositoryProvider);
    auto step = [self, repository, context]() -> QCoro::Task<> {
        // Nothing is changed before this call returns, so if it throws, the page keeps showing the
        // current token and the exception goes on to runBusy().
        QString token = co_await repository->resetCard();
        if (!self || !self->mounted())
            co_return;
        // The new token replaces any load still in flight.
        ++self->m_generation;
        self->m_error = nullptr;
        self->m_token = std::move(token);
        emit self->changed();
        if (context.prompts())
            context.prompts()->toast(localizedPick("二维码已重置", "QR code reset"));
    };
    co_await runBusy(std::move(step));
}

CardLookupPageState::CardLookupPageState(QObject *parent) : PageState(parent) {}

CardLookupPageState::CardLookupPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

void CardLookupPageState::setCode(const QString &code)
{
    // A new page has an empty code, so a binding that first delivers an empty string returns here
    // and does not use up the one automatic start.
    if (code == m_code)
        return;
    m_code = code;
    emit changed();
    // Later codes are stored and signalled but start nothing; the next retry() looks up whichever
    // code is current then.
    if (!m_started) {
        m_started = true;
        (void)load();
    }
}

QCoro::Task<> CardLookupPageState::load()
{
    // At most one lookup runs at a time, so a retry() during a lookup is ignored.
    if (m_loading)
        co_return;
    m_error = nullptr;
    m_loading = true;
    m_ownCard = false;
    emit changed();
    QPointer<CardLookupPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    const auto repository = read(mineRepositoryProvider);
    std::optional<FoundUser> found;
    try {
        QCoro::Task<std::optional<FoundUser>> looking = repository->lookupCard(m_code);
        found = co_await std::move(looking);
    } catch (...) {
        if (!self || !self->mounted())
            co_return;
        self->m_error = std::current_exception();
        self->m_loading = false;
        emit self->changed();
        co_return;
    }
    if (!self || !self->mounted())
        co_return;
    // A lookup that succeeds without a user means the scanned card is the user's own.
    if (!found) {
        self->m_loading = false;
        self->m_ownCard = true;
        emit self->changed();
        co_return;
    }
    auto *args = new PersonPageArgs;
    args->userId = found->id;
    args->name = found->name;
    args->avatar = found->avatar;
    args->signature = found->signature;
    args->addProof = found->addProof;
    // The person page takes this page's place: this page leaves as the person page comes.
    emit self->finished();
    // Handlers of finished() may already have removed the page, so from here on only the
    // coroutine's locals, context and args, are used.
    co_await pushPersonPage(context, args);
}

void CardLookupPageState::openMyCard()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("my-card"));
}

} // namespace velmora
