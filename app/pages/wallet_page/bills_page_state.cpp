#include "pages/wallet_page/bills_page_state.h"

#include "core/format/format.h"
#include "data/errand_repository.h"
#include "kestrio_ui/overlays.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <QDateTime>
#include <iterator>

namespace velmora {

namespace {

QString billsLocale()
{
    return AppLocale::instance().language();
}

} // namespace

BillsModel::BillsModel(QObject *parent) : QAbstractListModel(parent) {}

int BillsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BillsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return row.line.title;
    case SubtitleRole:
        return row.line.subtitle;
    case AmountRole:
        return row.line.amount;
    case StatusRole:
        return row.line.status;
    case AmountToneRole:
        return int(row.line.amountTone);
    case StatusToneRole:
        return int(row.line.statusTone);
    case NoteRole:
        return row.line.note;
    case MonthRole:
        return row.month;
    case GroupIndexRole:
        return row.groupIndex;
    case GroupCountRole:
        return row.groupCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> BillsModel::roleNames() const
{
    return {{TitleRole, "title"},           {SubtitleRole, "subtitle"},     {AmountRole, "amount"},
            {StatusRole, "status"},         {AmountToneRole, "amountTone"}, {StatusToneRole, "statusTone"},
            {NoteRole, "note"},             {MonthRole, "month"},           {GroupIndexRole, "groupIndex"},
            {GroupCountRole, "groupCount"}};
}

void BillsModel::append(std::vector<std::pair<wallet::BillLine, QString>> lines)
{
    if (lines.empty())
        return;
    std::vector<Row> all = m_rows;
    for (auto &[line, month] : lines) {
        Row row{std::move(line), std::move(month), 0, 1};
        if (!all.empty() && all.back().month == row.month)
            row.groupIndex = all.back().groupIndex + 1;
        all.push_back(std::move(row));
    }
    // Each row's group size is its group's last index + 1, walking back from the end.
    for (std::size_t i = all.size(); i-- > 0;) {
        const bool last = i + 1 == all.size() || all[i + 1].month != all[i].month;
        all[i].groupCount = last ? all[i].groupIndex + 1 : all[i + 1].groupCount;
    }
    // Only the last month shown can grow.
    const int first = int(m_rows.size());
    int changedFrom = first;
    while (changedFrom > 0 && m_rows[std::size_t(changedFrom - 1)].groupCount != all[std::size_t(changedFrom - 1)].groupCount) {
        --changedFrom;
        m_rows[std::size_t(changedFrom)] = all[std::size_t(changedFrom)];
    }
    if (changedFrom < first)
        emit dataChanged(index(changedFrom), index(first - 1), {GroupCountRole});
    beginInsertRows({}, first, int(all.size()) - 1);
    m_rows.insert(m_rows.end(), all.begin() + first, all.end());
    endInsertRows();
}

void BillsModel::clear()
{
    if (m_rows.empty())
        return;
    beginRemoveRows({}, 0, int(m_rows.size()) - 1);
    m_rows.clear();
    endRemoveRows();
}

BillsPageState::BillsPageState(QObject *parent) : PageState(parent), m_model(new BillsModel(this)) {}

BillsPageState::BillsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new BillsModel(this))
{
}

AsyncFace BillsPageState::face() const
{
    if (m_loaded)
        return {m_model->rowCount() > 0 ? AsyncFace::Data : AsyncFace::Empty, {}};
    if (m_error)
        return {AsyncFace::Error, Failure(m_error)};
    return {AsyncFace::Loading, {}};
}

void BillsPageState::more(bool reset)
{
    (void)loadMore(reset);
}

void BillsPageState::scrolled(double remaining)
{
    if (hasMore() && std::max(remaining, 0.0) < 400)
        more(false);
}

QCoro::Task<> BillsPageState::loadMore(bool reset)
{
    if (m_loading)
        co_return;
    m_loading = true;
    emit changed();
    QPointer<BillsPageState> self(this);
    std::optional<Page> page;
    std::exception_ptr failure;
    try {
        auto fetching = fetch(reset ? 0 : m_next);
        page = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->mounted())
        co_return;
    if (page) {
        took(*page, reset);
        if (reset)
            m_model->clear();
        m_model->append(std::move(page->lines));
        m_next = page->next;
        m_loaded = true;
        m_error = nullptr;
    } else {
        m_error = failure;
    }
    m_loading = false;
    emit changed();
    if (reset)
        emit refreshed();
}

LedgerPageState::LedgerPageState(QObject *parent) : BillsPageState(parent)
{
    QMetaObject::invokeMethod(this, [this] { more(true); }, Qt::QueuedConnection);
}

LedgerPageState::LedgerPageState(ProviderContainer &container, QObject *parent) : BillsPageState(container, parent)
{
    QMetaObject::invokeMethod(this, [this] { more(true); }, Qt::QueuedConnection);
}

void LedgerPageState::setCurrencyCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit changed();
}

void LedgerPageState::setCurrencyTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit changed();
}

QString LedgerPageState::title() const
{
    return wallet::ledgerTitle(m_title);
}

QString LedgerPageState::emptyText() const
{
    return localizedPick("还没有收支记录", "No transactions yet");
}

QCoro::Task<BillsPageState::Page> LedgerPageState::fetch(std::int64_t before)
{
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    auto loading = repository->ledger(m_code, before);
    const WalletPage<LedgerEntry> page = co_await std::move(loading);
    Page out;
    const QString tag = billsLocale();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const LedgerEntry &entry : page.list)
        out.lines.emplace_back(wallet::ledgerLine(entry, tag, now), wallet::monthLabel(tag, entry.createdAt));
    out.next = page.nextBefore;
    co_return out;
}

RecordsPageState::RecordsPageState(QObject *parent) : BillsPageState(parent)
{
    QMetaObject::invokeMethod(this, [this] { more(true); }, Qt::QueuedConnection);
}

RecordsPageState::RecordsPageState(ProviderContainer &container, QObject *parent)
    : BillsPageState(container, parent)
{
    QMetaObject::invokeMethod(this, [this] { more(true); }, Qt::QueuedConnection);
}

void RecordsPageState::setWithdrawals(bool withdrawals)
{
    if (withdrawals == m_withdrawals)
        return;
    m_withdrawals = withdrawals;
    emit changed();
}

QString RecordsPageState::title() const
{
    return wallet::recordsTitle(m_withdrawals);
}

QString RecordsPageState::emptyText() const
{
    return wallet::recordsEmptyText(m_withdrawals);
}

QCoro::Task<BillsPageState::Page> RecordsPageState::fetch(std::int64_t before)
{
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    const bool withdrawals = m_withdrawals;
    auto loading = withdrawals ? repository->withdrawals(before) : repository->deposits(before);
    const WalletPage<MoneyRecord> page = co_await std::move(loading);
    Page out;
    const QString tag = billsLocale();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const MoneyRecord &record : page.list)
        out.lines.emplace_back(wallet::recordLine(record, withdrawals, tag, now),
                               wallet::monthLabel(tag, record.createdAt));
    out.records = page.list;
    out.next = page.nextBefore;
    co_return out;
}

void RecordsPageState::took(Page &page, bool reset)
{
    if (reset)
        m_records.clear();
    m_records.insert(m_records.end(), std::make_move_iterator(page.records.begin()),
                     std::make_move_iterator(page.records.end()));
}

RecordSheetValue RecordsPageState::sheetOf(const MoneyRecord &record, bool withdrawals)
{
    RecordSheetValue sheet;
    sheet.title = withdrawals ? localizedPick("提现详情", "Withdrawal details") : localizedPick("充值详情", "Top-up details");
    sheet.amount = formatAmount(record.amount, record.currency);
    for (const wallet::InfoLine &line :
         wallet::recordInfo(record, withdrawals, billsLocale(), QDateTime::currentMSecsSinceEpoch())) {
        sheet.labels << line.label;
        sheet.values << line.value;
    }
    sheet.canCancel = withdrawals && record.isPending();
    return sheet;
}

void RecordsPageState::open(int row)
{
    if (row < 0 || row >= int(m_records.size()))
        return;
    BusyAction action = [this, record = m_records[std::size_t(row)]]() { return openRecord(record); };
    (void)runBusy(std::move(action), QStringLiteral("record"));
}

QCoro::Task<> RecordsPageState::openRecord(MoneyRecord record)
{
    QPointer<RecordsPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    if (!m_withdrawals && record.purchase) {
        auto pushing = pushNamedPage(context, QStringLiteral("deposit"),
                                     {{QStringLiteral("currencyCode"), record.currency},
                                      {QStringLiteral("orderId"), double(record.id)}});
        co_await std::move(pushing);
        if (self && self->mounted())
            self->more(true);
        co_return;
    }
    m_sheet = sheetOf(record, m_withdrawals);
    auto *result = new QelOverlayResult(this);
    emit sheetRequested(result);
    auto answering = awaitOverlayResult(result);
    const QVariant answer = co_await std::move(answering);
    if (!self || !self->mounted())
        co_return;
    result->deleteLater();
    if (answer.toBool() && m_withdrawals && record.isPending()) {
        auto cancelling = cancelWithdrawal(record.id);
        co_await std::move(cancelling);
    }
}

QCoro::Task<> RecordsPageState::cancelWithdrawal(std::int64_t id)
{
    QPointer<RecordsPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    auto asking = showConfirm(context, localizedPick("撤回", "Cancel request"),
                              localizedPick("撤回这笔提现申请？冻结的钱会退回钱包。",
                                            "Withdraw this request? The held money returns to your wallet."));
    if (!co_await std::move(asking) || !self || !self->mounted())
        co_return;
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    BusyAction action = [repository, id]() { return repository->cancelWithdrawal(id); };
    auto running = runGuarded(context, std::move(action));
    if (!co_await std::move(running) || !self || !self->mounted())
        co_return;
    refreshWallet(self->container());
    self->more(true);
}

} // namespace velmora
