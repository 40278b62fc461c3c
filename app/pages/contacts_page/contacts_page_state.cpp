/*
 * Connects the contacts and pins providers to the list model and keeps the detail pane in step
 * with the selection. Each provider update stores its data and runs rebuild, which refills the
 * model, then updates the pane, then signals the view. The chosen friend is kept as an id, and
 * updateDetail derives the pane from that id, the window width and the current friends, so code
 * that changes one of these must call it. Navigation and the pin menu go through the router and
 * the page helpers.
 */
#include "pages/contacts_page/contacts_page_state.h"

#include "l10n/app_locale.h"

#include <algorithm>
#include "l10n/localized_pick.h"
#include "pages/contacts_page/contacts_list_model.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/directory.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/person_opener.h"
#include "ui/view_context.h"

namespace velmora {

namespace {

const QString kApplicationsRoute = QStringLiteral("/applications/following");

} // namespace

ContactsPageState::ContactsPageState(QObject *parent) : PageState(parent), m_model(new ContactsListModel(this))
{
    // Called from the constructor body, when m_model exists, because start and its callbacks use
    // the model.
    start();
}

ContactsPageState::ContactsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new ContactsListModel(this))
{
    start();
}

ContactsPageState::~ContactsPageState() = default;

void ContactsPageState::start()
{
    m_model->setChinese(appShowsChinese());
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        m_face = asyncFace(value);
        // An update without a value changes the face but keeps the last friends and request count,
        // so the list is not emptied.
        if (const ContactsState *state = value.valueOrNull()) {
            m_friends = state->contacts;
            m_requestCount = int(std::count_if(state->requests.cbegin(), state->requests.cend(), isPendingRequest));
        }
        rebuild();
    });
    watch(contactPinsProvider, [this](const AsyncValue<ContactPinMap> &value) {
        // Unlike the friends, pins fall back to an empty map when there is no value, and the list
        // is then built unpinned.
        m_pins = value.valueOr(ContactPinMap{});
        rebuild();
    });
}

void ContactsPageState::rebuild()
{
    // The model comes first so that updateDetail marks the selected friend among the new rows.
    m_model->setContent(m_friends, m_pins);
    updateDetail();
    Q_EMIT changed();
}

QStringList ContactsPageState::letters() const
{
    return m_model->letters();
}

void ContactsPageState::setTextScale(double scale)
{
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    // The model takes the scale before the signal, since bindings woken by it read the extents
    // back from the model.
    m_model->setTextScale(scale);
    Q_EMIT changed();
}

double ContactsPageState::rowExtent() const
{
    return m_model->extents().row;
}

double ContactsPageState::headerExtent() const
{
    return m_model->extents().header;
}

void ContactsPageState::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    updateDetail();
    // updateDetail returns early when the pane stays the same, for example with nothing selected,
    // so the change of width is signalled here as well. m_selected survives a narrow window, and
    // widening it again brings the friend back.
    Q_EMIT selectionChanged();
}

double ContactsPageState::selectedNumber() const
{
    return m_wide && m_selected ? double(*m_selected) : -1;
}

bool ContactsPageState::applicationsEnabled() const
{
    const auto router = read(routerProvider);
    return router && router->hasRoute(kApplicationsRoute);
}

std::optional<Contact> ContactsPageState::friendOf(qint64 personId) const
{
    // Returns a copy, which stays valid when a later update replaces m_friends.
    for (const Contact &c : m_friends)
        if (c.peerId == personId)
            return c;
    return std::nullopt;
}

// The detail pane follows the selection and the friend list: a friend no longer there shows
// the empty pane (the selection stays, so the friend shows again if re-added).
void ContactsPageState::updateDetail()
{
    const std::optional<Contact> shown =
        m_wide && m_selected ? friendOf(*m_selected) : std::nullopt;
    m_model->setSelected(m_wide ? m_selected : std::nullopt);
    const std::optional<qint64> key = shown ? std::optional<qint64>(shown->peerId) : std::nullopt;
    // Only the id is compared, so a refresh of the list keeps the embedded page while the same
    // friend is shown. The m_detail test makes new arguments if the old object was destroyed
    // elsewhere.
    if (key == m_detailFor && (!key || m_detail))
        return;
    // The page made from the old arguments copied them when it was made; it goes now too.
    if (m_detail)
        m_detail->deleteLater();
    m_detail = nullptr;
    m_detailFor = key;
    if (shown) {
        auto *args = new PersonPageArgs(this);
        args->userId = shown->peerId;
        args->name = shown->name;
        args->avatar = shown->avatar;
        args->embedded = true;
        QPointer<ContactsPageState> self(this);
        args->onClosed = [self] {
            if (self)
                self->closeDetail();
        };
        m_detail = args;
    }
    Q_EMIT selectionChanged();
}

void ContactsPageState::closeDetail()
{
    m_selected.reset();
    updateDetail();
    // Needed even if the pane was already empty: when the friend has left the list first,
    // updateDetail finds nothing to change, yet the selected number still drops to -1.
    Q_EMIT selectionChanged();
}

void ContactsPageState::open(double personId)
{
    const std::optional<Contact> contact = friendOf(qint64(personId));
    if (!contact)
        return;
    // A wide window only moves the selection; a narrow one opens a separate page and leaves
    // m_selected alone.
    if (m_wide) {
        m_selected = contact->peerId;
        updateDetail();
        Q_EMIT selectionChanged();
        return;
    }
    (void)openPersonPage(ViewContext::of(*this), contact->avatar, contact->name, contact->peerId);
}

// The task handle is dropped on purpose, as a QCoro task starts at once and runs on without it.
void ContactsPageState::openMenu(double personId)
{
    (void)pinMenu(qint64(personId));
}

QCoro::Task<> ContactsPageState::pinMenu(qint64 personId)
{
    const std::optional<Contact> contact = friendOf(personId);
    if (!contact)
        co_return;
    const QPointer<ContactsPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // Read before the sheet opens, so the choice does what its label said even if the pin changes
    // meanwhile.
    const bool pinned = m_pins.contains(personId);
    auto asking = showActionSheet(
        context,
        {SheetAction{0, pinned ? localizedPick(QStringLiteral("取消置顶"), QStringLiteral("Unpin"))
                               : localizedPick(QStringLiteral("置顶联系人"), QStringLiteral("Pin contact")),
                     false}},
        contact->displayName());
    const std::optional<QVariant> chosen = co_await std::move(asking);
    // The page may be gone by the time the sheet closes, so self is tested before use. The sheet
    // has one action, so having a value is enough.
    if (!chosen || !self)
        co_return;
    runWithErrorToast(self->notifier(contactPinsProvider)->setPinned(personId, !pinned), context);
}

void ContactsPageState::openEntry(int entry)
{
    const auto router = read(routerProvider);
    if (!router)
        return;
    switch (entry) {
    case 0:
        router->go(QStringLiteral("/contacts/requests"));
        return;
    case 1:
        router->go(QStringLiteral("/contacts/groups"));
        return;
    case 2:
        // Checked here too, so that an entry whose route is not registered does nothing even if it
        // is triggered.
        if (router->hasRoute(kApplicationsRoute))
            router->push(kApplicationsRoute);
        return;
    default:
        return;
    }
}

void ContactsPageState::openSearch()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("search"));
}

void ContactsPageState::addFriend()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("add-friend"));
}

void ContactsPageState::retry()
{
    runWithErrorToast(notifier(contactsProvider)->refresh(), ViewContext::of(*this));
}

double ContactsPageState::offsetOf(const QString &letter) const
{
    return m_model->offsetOf(letter);
}

QString ContactsPageState::letterAt(double y, double height) const
{
    return m_model->letterAt(y, height);
}

} // namespace velmora
