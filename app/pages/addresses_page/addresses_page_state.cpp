/*
 * Backs the address list and the editor of one address. The list copies what addressesProvider
 * yields and turns a tap into a pick or an opened editor. The editor works on its own copies of
 * the fields, checks them with the address rules, and saves or deletes through the provider's
 * notifier. Dialogs, page pushes and requests are awaited, so code that resumes checks that the
 * page is still there before using it.
 */
#include "pages/addresses_page/addresses_page_state.h"

#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/addresses_page/addresses_rules.h"
#include "state/mine.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/region_picker.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

AddressesPageState::AddressesPageState(QObject *parent) : PageState(parent)
{
    start();
}

AddressesPageState::AddressesPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void AddressesPageState::start()
{
    watch(addressesProvider, [this](const AsyncValue<std::vector<Address>> &value) {
        m_face = asyncFace<std::vector<Address>>(value, [](const std::vector<Address> &list) { return list.empty(); });
        // Without a value the held list is emptied, so rows() and the index checks below follow
        // what the provider has now.
        const std::vector<Address> *list = value.valueOrNull();
        m_list = list ? *list : std::vector<Address>{};
        emit changed();
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &AddressesPageState::changed);
}

void AddressesPageState::setPick(bool pick)
{
    if (pick == m_pick)
        return;
    m_pick = pick;
    emit changed();
}

QList<AddressRowValue> AddressesPageState::rows() const
{
    QList<AddressRowValue> out;
    // Keeps the order of m_list, because tap() and edit() use the row number as an index into it.
    for (const Address &a : m_list)
        out.append({a.name, a.phone, addresses::addressLine(a), a.tag, a.isDefault});
    return out;
}

void AddressesPageState::retry()
{
    // The new result arrives through the watch set up in start().
    container().invalidate(addressesProvider);
}

QCoro::Task<> AddressesPageState::addTask()
{
    const ViewContext context = ViewContext::of(*this);
    // Checked before the editor opens, so nobody fills in an address that cannot be kept: with 19
    // held the editor opens, with 20 only the toast shows.
    if (m_list.size() >= std::size_t(addresses::kMaxAddresses)) {
        if (context.prompts())
            context.prompts()->toast(localizedPick("最多保存 20 个地址", "You can save up to 20 addresses"));
        co_return;
    }
    const std::optional<QVariant> added = co_await pushNamedPage(context, QStringLiteral("address-edit"));
    // The editor may close without an address, for example when it is left without saving. The
    // context is tested before m_pick is read, as this page may have gone meanwhile.
    if (!added || !added->canConvert<Address>() || !context.mounted())
        co_return;
    // Picking: the new address is the choice.
    if (m_pick)
        emit picked(*added);
}

QCoro::Task<> AddressesPageState::tapTask(int index)
{
    // The index comes from QML and may refer to a row that the latest list no longer has.
    if (index < 0 || std::size_t(index) >= m_list.size())
        co_return;
    if (m_pick) {
        emit picked(QVariant::fromValue(m_list[std::size_t(index)]));
        co_return;
    }
    co_await editTask(index);
}

QCoro::Task<> AddressesPageState::editTask(int index)
{
    if (index < 0 || std::size_t(index) >= m_list.size())
        co_return;
    QVariantMap properties;
    // The editor receives a copy, so its edits do not touch this list.
    properties.insert(QStringLiteral("address"), QVariant::fromValue(m_list[std::size_t(index)]));
    const ViewContext context = ViewContext::of(*this);
    (void)co_await pushNamedPage(context, QStringLiteral("address-edit"), std::move(properties));
}

AddressEditPageState::AddressEditPageState(QObject *parent) : PageState(parent)
{
    start();
}

AddressEditPageState::AddressEditPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void AddressEditPageState::start()
{
    watch(regionCatalogProvider, [this](const AsyncValue<RegionCatalog> &value) {
        // A value that comes along with an error is not used: the editor then has no catalogue.
        const RegionCatalog *catalog = value.hasError() ? nullptr : value.valueOrNull();
        m_catalog = catalog ? std::make_shared<const RegionCatalog>(*catalog) : nullptr;
        // A retry that still carries the old error counts as loading, not failed, so
        // regionLoading() and regionFailed() are never both true.
        m_catalogError = value.hasError() && !value.isLoading();
        emit changed();
    });
    // regionLine() picks its language when read, so a language change must make QML read it again.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &AddressEditPageState::changed);
}

void AddressEditPageState::setAddress(const QVariant &value)
{
    // A variant that holds no Address is ignored, which leaves the page in its state for a new
    // address.
    if (value.canConvert<Address>())
        setAddress(value.value<Address>());
}

void AddressEditPageState::setAddress(const Address &address)
{
    // The original stays here for its id and region codes; the fields below are copies that the
    // user edits.
    m_editing = address;
    m_name = address.name;
    m_phone = address.phone;
    m_street = address.address;
    m_tag = address.tag;
    m_default = address.isDefault;
    emit changed();
}

// Shared by the text setters. Storing an equal text emits nothing, which keeps a two-way binding
// from looping.
void AddressEditPageState::set(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void AddressEditPageState::setPhone(const QString &v)
{
    // Filters first and cuts to 20 afterwards, so dropped characters do not use up the length:
    // "(555) 010-2000" becomes "555 010-2000".
    QString kept;
    for (const QChar c : v)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char(' ') ||
            c == QLatin1Char('-'))
            kept += c;
    set(m_phone, kept.left(20));
}

void AddressEditPageState::setDefault(bool on)
{
    if (on == m_default)
        return;
    m_default = on;
    emit changed();
}

QStringList AddressEditPageState::pills() const
{
    return addresses::labelPills(m_tag);
}

void AddressEditPageState::tapPill(const QString &pill)
{
    // The pills are rebuilt from the label, so a custom label that is tapped off also loses its
    // pill, and the fixed three remain.
    m_tag = addresses::toggledTag(m_tag, pill);
    emit changed();
}

std::optional<RegionSelection> AddressEditPageState::region() const
{
    // A region picked here wins over the stored codes. Without a pick, an edited address has no
    // region until the catalogue is loaded, and saveTask() refuses it for that time.
    if (m_picked)
        return m_picked;
    if (!m_editing || !m_catalog)
        return std::nullopt;
    return m_catalog->select(m_editing->provinceCode, m_editing->cityCode, m_editing->districtCode);
}

QString AddressEditPageState::regionLine() const
{
    return addresses::regionLine(region(), m_editing ? &*m_editing : nullptr);
}

void AddressEditPageState::reloadRegions()
{
    container().invalidate(regionCatalogProvider);
}

QCoro::Task<> AddressEditPageState::pickRegionTask()
{
    if (busy() || !m_catalog)
        co_return;
    QPointer<AddressEditPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    const std::optional<RegionSelection> chosen = co_await showRegionPicker(context, m_catalog, region());
    // Cancelling the picker keeps the earlier region.
    if (!chosen || !self || !self->mounted())
        co_return;
    self->m_picked = chosen;
    emit self->changed();
}

QCoro::Task<> AddressEditPageState::saveTask()
{
    const ViewContext context = ViewContext::of(*this);
    const std::optional<RegionSelection> chosen = region();
    // Trimmed before the check, so a field of blanks counts as empty.
    const QString name = m_name.trimmed();
    const QString phone = m_phone.trimmed();
    const QString street = m_street.trimmed();
    if (const std::optional<QString> refused = addresses::refusal(name, phone, street, chosen)) {
        if (context.prompts())
            context.prompts()->toast(*refused);
        co_return;
    }
    // refusal() returns a text when the region is missing, so chosen holds a value here.
    const Address address = addresses::addressFrom(m_editing ? m_editing->id : 0, name, phone, street, m_tag,
                                                   m_default, *chosen);
    QPointer<AddressEditPageState> self(this);
    auto controller = notifier(addressesProvider);
    // Captures the controller and the address by value: the save does not need the page to finish,
    // and only the signal depends on it.
    auto step = [self, controller, address]() -> QCoro::Task<> {
        Address saved = co_await controller->save(address);
        if (self && self->mounted())
            emit self->saved(QVariant::fromValue(saved));
    };
    co_await runBusy(std::move(step));
}

QCoro::Task<> AddressEditPageState::removeTask()
{
    // A new address has nothing stored to delete.
    if (!m_editing || busy())
        co_return;
    const ViewContext context = ViewContext::of(*this);
    const bool confirmed =
        co_await showConfirm(context, localizedPick("删除", "Delete"), localizedPick("删除这个地址？", "Delete this address?"));
    // The page may be closed while the question is open, so m_editing is read only after this
    // check.
    if (!confirmed || !context.mounted())
        co_return;
    QPointer<AddressEditPageState> self(this);
    auto controller = notifier(addressesProvider);
    // The id is copied before the request starts, so the deletion does not read m_editing later.
    auto step = [self, controller, id = m_editing->id]() -> QCoro::Task<> {
        co_await controller->remove(id);
        if (self && self->mounted())
            emit self->deleted();
    };
    co_await runBusy(std::move(step));
}

} // namespace velmora
