/*
 * Feeds the group's QR card from two independent sources: the watched directory and group details,
 * which present() merges into faces and title, and the code, which loadCode() fetches and
 * validityTask() replaces. Setting a room id subscribes to that group, and the first one also
 * starts the load. Loading and resetting share m_generation, so an older load cannot overwrite a
 * newer code. Both hold the page through a QPointer and test it after waiting, before they touch a
 * member.
 */
#include "pages/group_card_page/group_card_page_state.h"

#include "core/format/share_links.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/group_card_page/group_card_rules.h"
#include "state/directory.h"
#include "state/group_details.h"
#include "state/mine.h"
#include "data/mine.h"
#include "ui/card_export.h"
#include "ui/dialogs.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

#include <QQuickItem>

namespace velmora {

GroupCardPageState::GroupCardPageState(QObject *parent) : PageState(parent), m_faces(new FacesModel(this))
{
    start();
}

GroupCardPageState::GroupCardPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_faces(new FacesModel(this))
{
    start();
}

void GroupCardPageState::start()
{
    // An update without a value leaves the last directory in place, so the title and faces built
    // from it remain.
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &directory) {
        if (const RoomDirectory *value = directory.valueOrNull())
            m_directory = *value;
        present();
    });
    // The texts are built in the getters in the current language, so announcing a change is enough
    // to have QML read them again.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &GroupCardPageState::present);
}

void GroupCardPageState::setRoomId(qint64 id)
{
    // The id starts at 0, so setting 0 returns here and neither subscribes nor loads.
    if (id == m_roomId)
        return;
    m_roomId = id;
    // Without this the former group's members and title would show under the new id until its own
    // details arrive.
    m_group.reset();
    m_groupWatch = container().listen(
        groupProvider(m_roomId),
        [this](const AsyncValue<GroupDetails> &details) {
            if (const GroupDetails *value = details.valueOrNull())
                m_group = *value;
            present();
        },
        true);
    if (!m_started) {
        m_started = true;
        (void)loadCode();
    }
    present();
}

void GroupCardPageState::present()
{
    // The room is searched for afresh each time, so one that has left the directory does not
    // linger from an earlier update.
    m_room.reset();
    if (m_directory)
        for (const Room &r : m_directory->rooms)
            if (r.id == m_roomId)
                m_room = r;
    // A room the directory does not hold becomes an empty one with the right id, which lets
    // cardFacts still work from the group details.
    Room room = m_room.value_or(Room{});
    room.id = m_roomId;
    const group_card::CardFacts facts =
        group_card::cardFacts(room, m_group ? &*m_group : nullptr, m_directory ? &*m_directory : nullptr);
    m_faces->setFaces(facts.faces);
    emit changed();
}

AsyncFace GroupCardPageState::face() const
{
    // Only the code and its error decide the face; a missing directory or missing details do not
    // hold the card back.
    return futureFace(m_code.has_value(), m_code.has_value(), Failure(m_error), false);
}

QString GroupCardPageState::title() const
{
    Room room = m_room.value_or(Room{});
    const group_card::CardFacts facts =
        group_card::cardFacts(room, m_group ? &*m_group : nullptr, m_directory ? &*m_directory : nullptr);
    return group_card::cardTitle(facts.title, facts.count);
}

QString GroupCardPageState::qrText() const
{
    return m_code ? groupShareUri(m_code->token).toString(QUrl::FullyEncoded) : QString();
}

QString GroupCardPageState::hint() const
{
    return group_card::cardHint();
}

QString GroupCardPageState::validity() const
{
    return m_code ? group_card::validityText(m_code->expiresAt) : QString();
}

QCoro::Task<> GroupCardPageState::loadCode()
{
    // Each load takes the next number. If load 1 answers after a retry has started load 2, it
    // finds 1 against 2 and drops its result.
    const int generation = ++m_generation;
    m_error = nullptr;
    m_code.reset();
    emit changed();
    QPointer<GroupCardPageState> self(this);
    const auto repository = read(mineRepositoryProvider);
    try {
        QCoro::Task<GroupCode> loading = repository->groupCode(m_roomId);
        GroupCode code = co_await std::move(loading);
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        self->m_code = std::move(code);
    } catch (...) {
        // A late failure passes the same test as a late answer, so it cannot put an error over a
        // newer code.
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        self->m_error = std::current_exception();
    }
    emit self->changed();
}

// The button's rectangle is measured now, before any waiting. The card is needed later, so it goes
// along as a QPointer, which turns null if the item is destroyed.
void GroupCardPageState::share(QQuickItem *card, QQuickItem *button)
{
    (void)shareTask(QPointer<QQuickItem>(card), globalRectOf(button));
}

void GroupCardPageState::save(QQuickItem *card)
{
    (void)saveTask(QPointer<QQuickItem>(card));
}

QCoro::Task<> GroupCardPageState::shareTask(QPointer<QQuickItem> card, std::optional<QRectF> origin)
{
    return shareCardPicture(*this, std::move(card), origin, QString::fromLatin1(group_card::kImageName),
                            localizedPick("群二维码", "Group QR code"));
}

QCoro::Task<> GroupCardPageState::saveTask(QPointer<QQuickItem> card)
{
    return saveCardPicture(*this, std::move(card), QString::fromLatin1(group_card::kImageName));
}

QCoro::Task<> GroupCardPageState::validityTask()
{
    if (busy())
        co_return;
    const ViewContext context = ViewContext::of(*this);
    std::vector<SheetAction> actions;
    for (const group_card::ValidityChoice &choice : group_card::validityChoices())
        actions.push_back({choice.days, choice.label, false, false});
    const QString title = localizedPick("重新设置后，之前的群二维码将失效", "A new code replaces the old one");
    const std::optional<QVariant> chosen = co_await showActionSheet(context, std::move(actions), title);
    // The optional is tested, not the number: "No time limit" gives 0 days, which is a choice and
    // must not be taken for a dismissed sheet.
    if (!chosen || !context.mounted())
        co_return;
    QPointer<GroupCardPageState> self(this);
    const auto repository = read(mineRepositoryProvider);
    auto step = [self, repository, roomId = m_roomId, days = chosen->toInt()]() -> QCoro::Task<> {
        // A failed reset throws here, before any member is touched, so the card keeps the code it
        // had.
        GroupCode code = co_await repository->resetGroupCode(roomId, days);
        if (!self || !self->mounted())
            co_return;
        // The new code replaces any load still in flight.
        ++self->m_generation;
        self->m_error = nullptr;
        self->m_code = std::move(code);
        emit self->changed();
    };
    co_await runBusy(std::move(step));
}

} // namespace velmora
