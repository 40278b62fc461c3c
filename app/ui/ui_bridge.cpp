/*
 * Turns prompts, pickers and page pushes made from C++ coroutines into signals for the QML window,
 * and brings the answers back as typed values. A request makes a QelOverlayResult, remembers it in
 * m_open and emits it with its data. WindowPrompts and WindowNavigator then wait on that result
 * through awaitOverlayResult, and a dismissal arrives as an invalid QVariant. Where a dialog needs
 * more than one answer value, a state object is edited from QML and read after the wait, so it
 * must outlive the closing dialog.
 */
#include "ui/ui_bridge.h"

#include "l10n/localized_pick.h"
#include "l10n/qml_singleton.h"
#include "ui/people_picker.h"
#include "ui/logging.h"
#include "ui/forward_sheet.h"
#include "ui/region_picker.h"
#include "ui/wallet/pin_entry.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>
#include <coroutine>
#include <qcoro/qcorotask.h>

namespace velmora {

// Both limits are raised to at least 1, so a request with maxLength 0 still gives a field that
// takes one character. The text starts as a copy of the initial value, which stays unchanged
// beside it.
PromptDialogState::PromptDialogState(const PromptRequest &request, QObject *parent)
    : QObject(parent), m_title(request.title), m_hint(request.hint), m_initial(request.initial),
      m_text(request.initial), m_maxLength(std::max(1, request.maxLength)),
      m_maxLines(std::max(1, request.maxLines))
{
    // The order matters: each value is also the action's position, and submitIndex() hands kSubmit
    // to QML as an index into this list.
    m_actions = {
        QVariantMap{{QStringLiteral("label"), localizedPick("取消", "Cancel")},
                    {QStringLiteral("value"), kCancel},
                    {QStringLiteral("tone"), dialogToneName(DialogTone::Normal)}},
        QVariantMap{{QStringLiteral("label"), localizedPick("确定", "OK")},
                    {QStringLiteral("value"), kSubmit},
                    {QStringLiteral("tone"), dialogToneName(DialogTone::Primary)}},
    };
}

void PromptDialogState::setText(const QString &t)
{
    // An unchanged text emits nothing, so a field bound both ways does not keep triggering itself.
    if (t == m_text)
        return;
    m_text = t;
    emit textChanged();
}

// Moves the initial day into the allowed range: with first 10 March and last 20 March, 5 March
// becomes 10 March and 25 March becomes 20 March. An invalid bound leaves that side open. The
// upper bound is applied second, so it wins if the two cross.
DateTimeDialogState::DateTimeDialogState(const DatePickRequest &request, QObject *parent)
    : QObject(parent), m_first(request.first), m_last(request.last)
{
    m_date = request.initial;
    if (m_first.isValid() && m_date < m_first)
        m_date = m_first;
    if (m_last.isValid() && m_date > m_last)
        m_date = m_last;
    // The shown month is kept as its first day, which is what moveMonth counts from and compares.
    m_month = QDate(m_date.year(), m_date.month(), 1);
}

// Keeps hours and minutes and drops the rest, so 14:35:50 starts as 14:35. An invalid initial time
// starts at 00:00, so m_time is valid from the start.
DateTimeDialogState::DateTimeDialogState(const TimePickRequest &request, QObject *parent)
    : QObject(parent), m_timeMode(true), m_time(request.initial.isValid() ? QTime(request.initial.hour(), request.initial.minute()) : QTime(0, 0))
{
}

QString DateTimeDialogState::title() const
{
    return m_timeMode ? localizedPick("选择时间", "Choose time") : localizedPick("选择日期", "Choose date");
}

// As in the text prompt, each value equals its position; pickDate and pickTime compare the answer
// with kSubmit.
QVariantList DateTimeDialogState::actions() const
{
    return {
        QVariantMap{{QStringLiteral("label"), localizedPick("取消", "Cancel")},
                    {QStringLiteral("value"), kCancel},
                    {QStringLiteral("tone"), dialogToneName(DialogTone::Normal)}},
        QVariantMap{{QStringLiteral("label"), localizedPick("确定", "OK")},
                    {QStringLiteral("value"), kSubmit},
                    {QStringLiteral("tone"), dialogToneName(DialogTone::Primary)}},
    };
}

// An hour outside 0 to 23 is ignored, not clamped: 24 leaves the old hour in place and emits
// nothing. The minute is carried over.
void DateTimeDialogState::setHour(int hour)
{
    if (hour < 0 || hour > 23 || hour == m_time.hour())
        return;
    m_time = QTime(hour, m_time.minute());
    emit changed();
}

// Works like setHour with the range 0 to 59; going past 59 does not carry into the hour.
void DateTimeDialogState::setMinute(int minute)
{
    if (minute < 0 || minute > 59 || minute == m_time.minute())
        return;
    m_time = QTime(m_time.hour(), minute);
    emit changed();
}

// Both bounds are inclusive and an invalid bound does not limit. An invalid day is refused even
// when there are no bounds.
bool DateTimeDialogState::selectable(QDate day) const
{
    return day.isValid() && (!m_first.isValid() || day >= m_first) && (!m_last.isValid() || day <= m_last);
}

// A successful choice also turns the calendar to the day's month: choosing 1 April while March is
// shown moves it to April. A refused day changes nothing and returns false.
bool DateTimeDialogState::choose(QDate day)
{
    if (!selectable(day))
        return false;
    m_date = day;
    m_month = QDate(day.year(), day.month(), 1);
    emit changed();
    return true;
}

void DateTimeDialogState::moveMonth(int by)
{
    // Whole months are compared, not days. With first on 15 March, going back to March is allowed
    // although 1 March lies before it, while February is refused. A jump that would pass a bound
    // is dropped entirely, not shortened to the nearest allowed month.
    QDate next = m_month.addMonths(by);
    if (m_first.isValid() && next < QDate(m_first.year(), m_first.month(), 1))
        return;
    if (m_last.isValid() && next > QDate(m_last.year(), m_last.month(), 1))
        return;
    m_month = next;
    emit changed();
}

UiBridge::UiBridge(QObject *parent) : QObject(parent) {}

// The first call makes the bridge, so it belongs after the application object is created: that
// object becomes the parent and deletes it.
UiBridge *UiBridge::instance()
{
    static UiBridge *bridge = new UiBridge(QCoreApplication::instance());
    return bridge;
}

// Gives the QML engine the same object that C++ uses, so signals emitted from C++ reach the QML
// handlers. An engine the gate does not admit gets null.
UiBridge *UiBridge::create(QQmlEngine *engine, QJSEngine *)
{
    static QmlSingletonGate gate;
    UiBridge *bridge = instance();
    return gate.admit(bridge, engine, "UiBridge", lcUi()) ? bridge : nullptr;
}

void UiBridge::setHostAttached(bool on)
{
    if (on == m_host)
        return;
    // The flag changes before any result finishes, because finishing resumes waiting coroutines.
    // One that asks again at once is then answered as dismissed instead of being sent to the
    // departing host.
    m_host = on;
    if (!on) {
        // The list is moved out first, so code resumed by finish() cannot alter the container
        // being walked. The pointers are guarded, as finishing one result may delete another.
        const auto open = std::exchange(m_open, {});
        for (const QPointer<QelOverlayResult> &r : open) {
            if (r)
                r->finish();
        }
    }
    emit hostChanged();
}

QelOverlayResult *UiBridge::newResult(bool &deliver)
{
    auto *r = new QelOverlayResult(this);
    // Stated ownership keeps the JavaScript garbage collector from deleting a result that was
    // handed to QML while C++ still waits on it.
    QJSEngine::setObjectOwnership(r, QJSEngine::CppOwnership);
    deliver = m_host;
    // The finish is queued so that the caller receives the pointer before the answer comes. Using
    // r as the context object drops the call if r is deleted first. The result stays out of
    // m_open, since it needs no dismissal on detach.
    if (!deliver) {
        QMetaObject::invokeMethod(
            r, [r] { r->finish(); }, Qt::QueuedConnection);
        return r;
    }
    // Each delivered request first drops finished and deleted entries, so the list does not grow
    // with every dialog shown.
    std::erase_if(m_open, [](const QPointer<QelOverlayResult> &p) { return !p || p->isFinished(); });
    m_open.emplace_back(r);
    return r;
}

// The signal must take the result as its first argument, followed by args in order. A directly
// connected handler runs inside this call and may finish the result before it is returned; the
// awaiter allows for that.
template <typename Signal, typename... A> QelOverlayResult *UiBridge::request(Signal signal, const A &...args)
{
    bool deliver = false;
    QelOverlayResult *r = newResult(deliver);
    if (deliver)
        (this->*signal)(r, args...);
    return r;
}

QelOverlayResult *UiBridge::requestTextDialog(const QVariantList &actions, const QString &title,
                                              const QString &message, const QString &text, bool dismissible)
{
    return request(&UiBridge::textDialogRequested, actions, title, message, text, dismissible);
}

QelOverlayResult *UiBridge::requestPrompt(PromptDialogState *state)
{
    return request(&UiBridge::promptRequested, state);
}

QelOverlayResult *UiBridge::requestPage(const QUrl &page, const QVariantMap &properties, QObject *owned,
                                        int transition, bool replaceTop)
{
    // Without a host nobody will call adopt(), so the object is deleted here and would otherwise
    // leak. A caller that passes owned must therefore not touch it after this call.
    if (!m_host) {
        delete owned;
        owned = nullptr;
    }
    return request(&UiBridge::pageRequested, page, properties, owned, transition, replaceTop);
}

QelOverlayResult *UiBridge::requestRegionPicker(RegionPickerState *state)
{
    return request(&UiBridge::regionPickerRequested, state);
}

QelOverlayResult *UiBridge::requestForwardSheet(ForwardSheetState *state)
{
    return request(&UiBridge::forwardSheetRequested, state);
}

QelOverlayResult *UiBridge::requestPaySheet(PaySheetState *state)
{
    return request(&UiBridge::paySheetRequested, state);
}

QelOverlayResult *UiBridge::requestDateTime(DateTimeDialogState *state)
{
    return request(&UiBridge::dateTimeRequested, state);
}

QelOverlayResult *UiBridge::requestFiles(int mode, const QString &title, const QStringList &filters,
                                         const QString &suggestedName)
{
    return request(&UiBridge::fileChooserRequested, mode, title, filters, suggestedName);
}

void UiBridge::popPage(const QVariant &value)
{
    emit popRequested(value);
}

void UiBridge::popAllPages()
{
    emit popAllRequested();
}

// Ends the hand-over begun by requestPage. With the page as parent, the object lives exactly as
// long as the page unless something deletes it earlier; C++ ownership keeps the script engine from
// collecting it before that.
void UiBridge::adopt(QObject *owned, QQuickItem *page)
{
    if (!owned)
        return;
    if (page) {
        QJSEngine::setObjectOwnership(owned, QJSEngine::CppOwnership);
        owned->setParent(page);
    } else {
        owned->deleteLater();
    }
}

namespace {

// Lets a coroutine wait for an overlay result. Both done and destroyed can wake it, and usually
// both happen in turn, so a shared flag lets the first one through and ignores the other. The flag
// lives on the heap because destroyed may fire after the awaiter itself is gone.
struct OverlayAwaiter {
    QPointer<QelOverlayResult> result;
    QVariant value;

    // A null or already finished result must not suspend: its done signal has passed or will never
    // come, and the coroutine would hang.
    bool await_ready() const noexcept { return !result || result->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto fired = std::make_shared<bool>(false);
        auto resume = [handle, fired] {
            if (*fired)
                return;
            *fired = true;
            // The flag is set before this call because the resumed coroutine may delete the
            // result, which fires destroyed while this handler is still running.
            handle.resume();
        };
        QObject::connect(result, &QelOverlayResult::done, result, [this, resume](const QVariant &v) {
            value = v;
            resume();
        });
        // A result that goes away unanswered (its window closed) counts as dismissed.
        QObject::connect(result, &QObject::destroyed, [resume] { resume(); });
    }
    // Reads the result itself while it exists, and otherwise the value caught from done. If the
    // result was destroyed unanswered, that value is still invalid.
    QVariant await_resume() const
    {
        if (result && result->isFinished())
            return result->value();
        return value;
    }
};

// Deleter for the dialog states: deletion waits for the event loop instead of happening when the
// coroutine ends. A unique_ptr does not call its deleter for null, so no check is needed.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// Guards the lookup in chosenValue. With two actions, 0 and 1 pass; 2, -1, a text that is no
// number and an invalid answer all give none.
std::optional<int> chosenIndex(const QVariant &answer, std::size_t count)
{
    bool ok = false;
    const int i = answer.isValid() ? answer.toInt(&ok) : -1;
    if (!ok || i < 0 || std::size_t(i) >= count)
        return std::nullopt;
    return i;
}

// The value of the action whose index the overlay answered, or none.
QCoro::Task<std::optional<QVariant>> chosenValue(QelOverlayResult *r, std::vector<QVariant> values)
{
    // The values were taken by value, so they live in this coroutine's frame however long the
    // dialog stays open.
    const QVariant answer = co_await awaitOverlayResult(r);
    const std::optional<int> i = chosenIndex(answer, values.size());
    if (!i)
        co_return std::nullopt;
    co_return values[std::size_t(*i)];
}

class WindowNavigator final : public Navigator {
public:
    QCoro::Task<std::optional<QVariant>> pushPage(PageRequest request) override
    {
        QelOverlayResult *r = UiBridge::instance()->requestPage(request.page, request.properties, request.owned,
                                                                          int(request.transition), request.replaceTop);
        const QVariant answer = co_await awaitOverlayResult(r);
        // An invalid answer means the page closed without a value. A valid one is passed on even
        // if it is false or 0, so callers can tell "no" from "closed".
        if (!answer.isValid())
            co_return std::nullopt;
        co_return answer;
    }
    void popToRoot() override { UiBridge::instance()->popAllPages(); }
};

// The prompts share one pattern: build the request, wait for the result, turn a dismissal into an
// empty answer. The navigator serves those shown as whole pages, the people picker and the
// full-page pay sheet.
class WindowPrompts final : public Prompts {
public:
    explicit WindowPrompts(std::shared_ptr<Navigator> navigator) : m_navigator(std::move(navigator)) {}

    QCoro::Task<std::optional<QVariant>> dialog(DialogRequest request) override
    {
        QVariantList maps;
        std::vector<QVariant> values;
        // QML gets each action's position as its value, while the real values stay here in the
        // same order. If the third action is pressed, the answer is 2 and values[2] is returned,
        // so a value of any type comes back without passing through QML.
        for (std::size_t i = 0; i < request.actions.size(); ++i) {
            const DialogChoice &a = request.actions[i];
            maps.push_back(QVariantMap{{QStringLiteral("label"), a.label},
                                       {QStringLiteral("value"), int(i)},
                                       {QStringLiteral("tone"), dialogToneName(a.tone)},
                                       {QStringLiteral("enabled"), a.enabled}});
            values.push_back(a.value);
        }
        // A plain dialog goes directly to the kit's overlays; one with selectable text goes
        // through the bridge and so needs an attached host.
        QelOverlayResult *r =
            request.selectableText.isEmpty()
                ? QelOverlays::instance()->showQelDialog(maps, request.title, request.message, QVariant(),
                                                         request.dismissible)
                : UiBridge::instance()->requestTextDialog(maps, request.title, request.message,
                                                          request.selectableText, request.dismissible);
        co_return co_await chosenValue(r, std::move(values));
    }

    QCoro::Task<std::optional<QVariant>> actionSheet(ActionSheetRequest request) override
    {
        QVariantList maps;
        std::vector<QVariant> values;
        // Positions stand in for the values as in dialog(). The cancel label is passed separately
        // and has no position, so cancelling yields none.
        for (std::size_t i = 0; i < request.actions.size(); ++i) {
            const SheetAction &a = request.actions[i];
            maps.push_back(QVariantMap{{QStringLiteral("label"), a.label},
                                       {QStringLiteral("value"), int(i)},
                                       {QStringLiteral("destructive"), a.destructive},
                                       {QStringLiteral("selected"), a.selected}});
            values.push_back(a.value);
        }
        QelOverlayResult *r = QelOverlays::instance()->showQelActionSheet(maps, request.cancelLabel, request.title);
        co_return co_await chosenValue(r, std::move(values));
    }

    QCoro::Task<std::optional<QString>> prompt(PromptRequest request) override
    {
        // The closing dialog may still read it: it goes on the next turn.
        auto state = std::unique_ptr<PromptDialogState, DeleteLater>(new PromptDialogState(request));
        QelOverlayResult *r = UiBridge::instance()->requestPrompt(state.get());
        const QVariant answer = co_await awaitOverlayResult(r);
        // A dismissed dialog gives an invalid answer, which converts to 0 and so equals kCancel. A
        // submitted blank text is different: it returns an empty string, not none.
        if (answer.toInt() != PromptDialogState::kSubmit)
            co_return std::nullopt;
        co_return state->text().trimmed();
    }

    void toast(const QString &text) override { QelOverlays::instance()->showToast(text); }

    QCoro::Task<std::optional<PeoplePickResult>> pickPeople(PeoplePickRequest request) override
    {
        // Ownership passes to the page through the third field of the request, so nothing here
        // reads the state after the push; without a host it is already deleted by then.
        auto *state = new PickPeopleState(std::move(request), windowPrompts());
        PageRequest page{uiPageUrl(QStringLiteral("PickPeoplePage.qml")),
                         {{QStringLiteral("state"), QVariant::fromValue(static_cast<QObject *>(state))}},
                         state};
        // The page pops with the state's result; the state itself goes with the page.
        const std::optional<QVariant> answer = co_await m_navigator->pushPage(std::move(page));
        co_return peoplePickResultFrom(answer.value_or(QVariant()));
    }

    QCoro::Task<std::optional<RegionSelection>> pickRegion(RegionPickRequest request) override
    {
        auto state = std::unique_ptr<RegionPickerState, DeleteLater>(
            new RegionPickerState(request.catalog, request.initial));
        QelOverlayResult *r = UiBridge::instance()->requestRegionPicker(state.get());
        const QVariant answer = co_await awaitOverlayResult(r);
        // The answer just says whether the choice was confirmed; the region itself is read from
        // the state. A dismissal converts to false.
        if (!answer.toBool())
            co_return std::nullopt;
        co_return state->selection();
    }

    QCoro::Task<QStringList> chooseFiles(FileChooserRequest request) override
    {
        QelOverlayResult *r = UiBridge::instance()->requestFiles(int(request.mode), request.title,
                                                                 request.nameFilters, request.suggestedName);
        const QVariant answer = co_await awaitOverlayResult(r);
        QStringList paths;
        // URLs that do not name a local file are skipped, since callers receive plain paths. A
        // dismissed chooser has no list, so the result is empty.
        for (const QVariant &v : answer.toList()) {
            const QUrl url = v.toUrl();
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
        co_return paths;
    }

    QCoro::Task<bool> forwardSheet(std::shared_ptr<ForwardSheetState> state) override
    {
        QelOverlayResult *r = UiBridge::instance()->requestForwardSheet(state.get());
        // The sheet may still read the state while it closes: it goes on the next turn.
        const QVariant answer = co_await awaitOverlayResult(r);
        // The empty lambda is there for its capture: the queued copy of the shared pointer holds
        // the state for one more event loop turn, even if the caller lets go of it as soon as this
        // returns.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state] {}, Qt::QueuedConnection);
        co_return answer.toBool();
    }

    QCoro::Task<std::optional<QString>> paySheet(PaySheetRequest request) override
    {
        // The view only closes; the digits go from the state to the caller, never through QML.
        auto state = std::unique_ptr<PaySheetState, DeleteLater>(
            new PaySheetState(std::move(request.title), std::move(request.amount)));
        // Both branches ignore the overlay's answer and read the state after closing. For that
        // reason the page gets the state as a property but not as its owned object: it must still
        // exist once the page is gone.
        if (request.fullPage) {
            PageRequest page{uiPageUrl(QStringLiteral("wallet/PaySheetPage.qml")),
                             {{QStringLiteral("state"), QVariant::fromValue(static_cast<QObject *>(state.get()))}}};
            auto pushing = m_navigator->pushPage(std::move(page));
            co_await std::move(pushing);
        } else {
            QelOverlayResult *r = UiBridge::instance()->requestPaySheet(state.get());
            co_await awaitOverlayResult(r);
        }
        co_return state->result();
    }

    QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) override
    {
        auto state = std::unique_ptr<DateTimeDialogState, DeleteLater>(new DateTimeDialogState(request));
        QelOverlayResult *r = UiBridge::instance()->requestDateTime(state.get());
        const QVariant answer = co_await awaitOverlayResult(r);
        // The day is checked again on submit because the dialog can open on one that is not
        // selectable, for instance an invalid initial date with no bounds.
        if (answer.toInt() != DateTimeDialogState::kSubmit || !state->selectable(state->date()))
            co_return std::nullopt;
        co_return state->date();
    }

    QCoro::Task<std::optional<QTime>> pickTime(TimePickRequest request) override
    {
        auto state = std::unique_ptr<DateTimeDialogState, DeleteLater>(new DateTimeDialogState(request));
        QelOverlayResult *r = UiBridge::instance()->requestDateTime(state.get());
        const QVariant answer = co_await awaitOverlayResult(r);
        // Midnight is a valid answer, so the submit value decides here, not the time.
        if (answer.toInt() != DateTimeDialogState::kSubmit)
            co_return std::nullopt;
        co_return state->time();
    }

private:
    std::shared_ptr<Navigator> m_navigator;
};

} // namespace

QCoro::Task<QVariant> awaitOverlayResult(QelOverlayResult *result)
{
    // The awaiter is a named local so that it stays in the coroutine frame during the wait; its
    // done handler writes the answer into it.
    OverlayAwaiter awaiter{result, {}};
    QVariant answer = co_await awaiter;
    // Answers made in QML arrive as script values: hand on plain values.
    if (answer.metaType() == QMetaType::fromType<QJSValue>())
        answer = answer.value<QJSValue>().toVariant();
    co_return answer;
}

// One navigator is made on first use and shared by all callers, including the prompts below.
std::shared_ptr<Navigator> windowNavigator()
{
    static const std::shared_ptr<Navigator> navigator = std::make_shared<WindowNavigator>();
    return navigator;
}

std::shared_ptr<Prompts> windowPrompts()
{
    static const std::shared_ptr<Prompts> prompts = std::make_shared<WindowPrompts>(windowNavigator());
    return prompts;
}

// The name is relative to the folder of this module's views and may contain a subfolder, as the
// full-page pay sheet's does.
QUrl uiPageUrl(const QString &fileName)
{
    return QUrl(QStringLiteral("qrc:/Velmora/Ui/") + fileName);
}

} // namespace velmora
