/*
 * Lets a user tick stored messages as evidence and sends them with a reason as one report. The
 * picker loads candidates from the local database and keeps the ticked ids apart from them, so
 * candidates, count and result are worked out on demand. The page takes over the picker's result,
 * and its first valid submit builds the request body into m_frozen. From then on the reason and
 * evidence setters refuse changes and each further submit sends that stored body.
 */
#include "pages/chat_report_page/chat_report_page_state.h"

#include "core/api/random.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "state/session.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

EvidencePickerState::EvidencePickerState(QObject *parent) : PageState(parent) {}

EvidencePickerState::EvidencePickerState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

void EvidencePickerState::open(double roomId, const QList<double> &selected)
{
    // QML numbers are doubles, so ids cross the boundary as doubles; whole numbers up to 2^53
    // convert back exactly.
    QList<qint64> ids;
    for (const double id : selected)
        ids.push_back(qint64(id));
    (void)load(qint64(roomId), std::move(ids));
}

QCoro::Task<> EvidencePickerState::load(qint64 roomId, QList<qint64> selected)
{
    m_selected = std::move(selected);
    // The picker can be destroyed while the query is suspended, so after the co_await no member is
    // touched until this pointer and mounted() have been checked.
    QPointer<EvidencePickerState> self(this);
    QList<ChatEntry> entries;
    if (const std::shared_ptr<ChatDatabase> db = read(chatDatabaseProvider)) {
        EntrySearch search;
        search.limit = chat_report::kCandidateLimit;
        try {
            entries = co_await db->searchEntries(roomId, search);
        } catch (...) {
            // A store that cannot answer offers nothing to pick.
        }
    }
    if (!self || !self->mounted())
        co_return;
    const AppLocalizations &texts = ViewContext::of(*this).localizations();
    m_candidates.clear();
    // isCandidate accepts only entries that have a messageId, which is what makes the dereference
    // below valid.
    for (const ChatEntry &e : entries)
        if (chat_report::isCandidate(e))
            m_candidates.push_back({*e.messageId, chat_report::entryPreview(texts, e)});
    // Set after a failed query or a missing database too: it means the attempt has finished, not
    // that there is something to pick.
    m_loaded = true;
    emit changed();
}

QList<EvidenceValue> EvidencePickerState::candidates() const
{
    // The tick is looked up in m_selected on each call, so toggle only has to change the id list
    // and signal.
    QList<EvidenceValue> out;
    for (const chat_report::Evidence &c : m_candidates)
        out.push_back({c.id, c.preview, m_selected.contains(c.id)});
    return out;
}

QString EvidencePickerState::countLine() const
{
    const QString n = QString::number(m_selected.size());
    const QString max = QString::number(chat_report::kMaxEvidence);
    return localizedPick(QStringLiteral("已选 ") + n + QStringLiteral(" 条，最多 ") + max + QStringLiteral(" 条"),
                         n + QStringLiteral(" of ") + max + QStringLiteral(" selected"));
}

void EvidencePickerState::toggle(double messageId)
{
    // At the limit toggled returns the list unchanged: with 20 picked, tapping a 21st message
    // changes nothing and sends no signal, while tapping a picked one still removes it.
    const QList<qint64> next = chat_report::toggled(m_selected, qint64(messageId));
    if (next == m_selected)
        return;
    m_selected = next;
    emit changed();
}

QList<chat_report::Evidence> EvidencePickerState::result() const
{
    return chat_report::picked(m_selected, m_candidates);
}

// The request key is made once per page state, not per attempt, so a repeated submit carries the
// same key.
ChatReportPageState::ChatReportPageState(QObject *parent) : PageState(parent), m_requestKey(newRequestKey())
{
    // editable depends on busy() but notifies through changed, so busyChanged has to be forwarded
    // or QML would keep a stale value.
    connect(this, &PageState::busyChanged, this, &ChatReportPageState::changed);
}

ChatReportPageState::ChatReportPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_requestKey(newRequestKey())
{
    connect(this, &PageState::busyChanged, this, &ChatReportPageState::changed);
}

void ChatReportPageState::setUp(double userId, double roomId, double messageId, const QString &excerpt)
{
    m_userId = qint64(userId);
    // A negative room id becomes 0, and a message id of 0 or less means the report starts without
    // evidence.
    m_roomId = std::max<qint64>(0, qint64(roomId));
    m_evidence.clear();
    if (qint64(messageId) > 0)
        m_evidence.push_back({qint64(messageId), excerpt});
    emit changed();
}

void ChatReportPageState::setReason(const QString &reason)
{
    if (m_frozen || reason == m_reason)
        return;
    m_reason = reason;
    emit changed();
}

QList<EvidenceValue> ChatReportPageState::evidenceValues() const
{
    QList<EvidenceValue> out;
    // The ellipsis stands in for an empty preview on screen only; m_evidence keeps the empty
    // string, which evidenceText leaves out of the body.
    for (const chat_report::Evidence &e : m_evidence)
        out.push_back({e.id, e.preview.isEmpty() ? QStringLiteral("…") : e.preview, true});
    return out;
}

QList<double> ChatReportPageState::evidenceIds() const
{
    QList<double> out;
    for (const chat_report::Evidence &e : m_evidence)
        out.push_back(double(e.id));
    return out;
}

QString ChatReportPageState::evidenceSubtitle() const
{
    if (m_evidence.isEmpty())
        return localizedPick("可多选，仅提交你勾选的内容", "Multi-select; only what you pick is sent");
    const QString n = QString::number(m_evidence.size());
    return localizedPick(QStringLiteral("已选 ") + n + QStringLiteral(" 条"), n + QStringLiteral(" selected"));
}

void ChatReportPageState::removeEvidence(double messageId)
{
    if (!editable())
        return;
    const qint64 id = qint64(messageId);
    // The sizes are compared so that an id not in the list causes no signal.
    const auto before = m_evidence.size();
    m_evidence.removeIf([id](const chat_report::Evidence &e) { return e.id == id; });
    if (m_evidence.size() != before)
        emit changed();
}

void ChatReportPageState::applyPicked(EvidencePickerState *picker)
{
    // A picker that has not finished loading has no candidates, so its result would be empty and
    // wipe the evidence; it is ignored instead.
    if (picker && picker->loaded())
        setEvidence(picker->result());
}

void ChatReportPageState::setEvidence(QList<chat_report::Evidence> evidence)
{
    if (!editable())
        return;
    m_evidence = std::move(evidence);
    emit changed();
}

void ChatReportPageState::submit()
{
    (void)submitReport();
}

QCoro::Task<> ChatReportPageState::submitReport()
{
    if (busy())
        co_return;
    // A reason of spaces only counts as empty. Once a body is fixed the check is skipped, as that
    // body already holds an accepted reason.
    const QString reason = m_reason.trimmed();
    if (!m_frozen && reason.isEmpty()) {
        m_errorText = localizedPick("请说明举报原因", "Describe the issue");
        emit changed();
        co_return;
    }
    if (!m_frozen) {
        // Fixed before anything is sent, and not reset here when sending throws, so the next
        // submit reuses it. The signal that follows makes editable false.
        m_frozen = chat_report::reportBody(m_userId, m_roomId, m_evidence, reason, m_requestKey);
        emit changed();
    }
    const Json body = *m_frozen;
    const auto repository = read(repositoryProvider);
    QPointer<ChatReportPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // The step holds its own copies of the repository and body, so sending does not read the
    // page's members. If report throws, the toast and the close request are both skipped and the
    // page stays open.
    auto step = [repository, body, self, context]() -> QCoro::Task<> {
        co_await repository->report(body);
        // The report has gone out by now; a page that is gone or unmounted just gets no toast or
        // close request.
        if (!self || !self->mounted())
            co_return;
        if (context.prompts())
            context.prompts()->toast(localizedPick("举报已提交，平台将核查处理", "Report submitted for review"));
        emit self->closeRequested();
    };
    co_await runBusy(std::move(step));
}

} // namespace velmora
