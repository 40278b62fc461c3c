/*
 * Turns QML calls for dialogs, sheets, pickers and pages into coroutines that answer through a
 * result object. An invokable converts the QML values into C++ ones, creates the result, starts
 * the matching answer coroutine and returns the result at once; the coroutine waits for the C++
 * dialog and then finishes the result. The contexts made here have no owner, so they count as
 * mounted for as long as they exist. The remaining methods pass layout, amount and page questions
 * straight on.
 */
#include "ui/views.h"

#include "core/format/money.h"
#include "core/state/providers.h"
#include "l10n/qml_singleton.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/embedded_page.h"
#include "ui/list_detail_split.h"
#include "ui/logging.h"
#include "ui/people_picker.h"
#include "ui/region_picker.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

// Declared at global scope on purpose: inside the namespace the same line would name a different
// function and the link would fail.
void qml_register_types_Velmora_Ui();

namespace velmora {

namespace {
// The result is held weakly because it may be destroyed while the dialog is open. The context and
// texts are taken by value because the coroutine outlives the call that started it, and with it
// the caller's references.
QCoro::Task<> answerConfirm(QPointer<QelOverlayResult> r, ViewContext ctx, QString label, QString message,
                            ConfirmOptions options)
{
    const bool ok = co_await showConfirm(std::move(ctx), std::move(label), std::move(message), std::move(options));
    if (r)
        r->finish(ok);
}

QCoro::Task<> answerDialog(QPointer<QelOverlayResult> r, ViewContext ctx, std::vector<DialogChoice> actions,
                           QString title, QString message)
{
    const std::optional<QVariant> v =
        co_await showAppDialog(std::move(ctx), std::move(actions), std::move(title), std::move(message));
    // No answer becomes an invalid QVariant, which QML sees as undefined.
    if (r)
        r->finish(v.value_or(QVariant()));
}

QCoro::Task<> answerSheet(QPointer<QelOverlayResult> r, ViewContext ctx, std::vector<SheetAction> actions,
                          QString title)
{
    const std::optional<QVariant> v = co_await showActionSheet(std::move(ctx), std::move(actions), std::move(title));
    if (r)
        r->finish(v.value_or(QVariant()));
}

QCoro::Task<> answerText(QPointer<QelOverlayResult> r, ViewContext ctx, QString text, QString title)
{
    co_await showTextDialog(std::move(ctx), std::move(text), std::move(title));
    if (r)
        r->finish();
}

QCoro::Task<> answerPrompt(QPointer<QelOverlayResult> r, ViewContext ctx, QString title, PromptOptions options)
{
    const std::optional<QString> text = co_await showPromptDialog(std::move(ctx), std::move(title), std::move(options));
    // An empty text is still an answer: it reaches QML as "", while a missing one arrives as
    // undefined.
    if (r)
        r->finish(text ? QVariant(*text) : QVariant());
}

QCoro::Task<> answerPage(QPointer<QelOverlayResult> r, ViewContext ctx, PageRequest request)
{
    const std::optional<QVariant> v = co_await pushPage(std::move(ctx), std::move(request));
    if (r)
        r->finish(v.value_or(QVariant()));
}

QCoro::Task<> answerPeople(QPointer<QelOverlayResult> r, ViewContext ctx, PeoplePickRequest request)
{
    const std::optional<PeoplePickResult> picked = co_await pickPeople(std::move(ctx), std::move(request));
    if (!r)
        co_return;
    r->finish(picked ? QVariant(peoplePickResultMap(*picked)) : QVariant());
}

QCoro::Task<> answerRegion(QPointer<QelOverlayResult> r, ViewContext ctx, QString province, QString city,
                           QString district)
{
    std::shared_ptr<const RegionCatalog> catalog;
    try {
        // The catalogue is loaded once and kept; without a container it is read here.
        std::optional<RegionCatalog> loaded;
        if (ProviderContainer *c = ProviderContainer::current())
            loaded = co_await c->future(regionCatalogProvider);
        else
            loaded = co_await loadRegionCatalog(regionCatalogPath());
        catalog = std::make_shared<const RegionCatalog>(std::move(*loaded));
    } catch (...) {
        // A failed load still finishes the result, with no value, so the QML side gets its answer
        // instead of waiting for good. The context has not been moved from yet at this point.
        showErrorToast(ctx, std::current_exception());
        if (r)
            r->finish();
        co_return;
    }
    // Worked out before the call below, because that call moves the catalogue pointer away and
    // argument evaluation order is not fixed.
    std::optional<RegionSelection> initial = catalog->select(province, city, district);
    const std::optional<RegionSelection> picked =
        co_await showRegionPicker(std::move(ctx), std::move(catalog), std::move(initial));
    if (!r)
        co_return;
    // Finishing without a value marks a cancelled picker, while a choice arrives as a map of three
    // codes and a label.
    if (!picked) {
        r->finish();
        co_return;
    }
    r->finish(QVariantMap{{QStringLiteral("province"), picked->provinceCode()},
                          {QStringLiteral("city"), picked->cityCode()},
                          {QStringLiteral("district"), picked->districtCode()},
                          {QStringLiteral("label"), picked->label()}});
}

// Matches exact lower-case names. Anything else gives Normal, so a missing tone, "normal" and
// "Danger" all end up there.
DialogTone toneNamed(const QString &name)
{
    if (name == QLatin1String("primary"))
        return DialogTone::Primary;
    if (name == QLatin1String("danger"))
        return DialogTone::Danger;
    return DialogTone::Normal;
}
} // namespace

Views::Views(QObject *parent) : QObject(parent) {}

// The single instance is a child of the application object, so it must first be asked for after
// that object exists. The gate decides whether this engine may have it; an engine that is refused
// gets null.
Views *Views::create(QQmlEngine *engine, QJSEngine *)
{
    static QmlSingletonGate gate;
    static Views *views = new Views(QCoreApplication::instance());
    return gate.admit(views, engine, "Views", lcUi()) ? views : nullptr;
}

ViewContext Views::context()
{
    // The process's container when there is one (tests put scripted prompts in theirs).
    if (ProviderContainer *c = ProviderContainer::current())
        return ViewContext::of(*c, nullptr);
    return ViewContext(nullptr, windowPrompts(), windowNavigator());
}

// An object returned from an invokable can pass to the JavaScript engine. Explicit C++ ownership
// keeps the garbage collector from deleting it when a page drops its reference before the dialog
// is answered.
QelOverlayResult *Views::newResult()
{
    auto *r = new QelOverlayResult(this);
    QJSEngine::setObjectOwnership(r, QJSEngine::CppOwnership);
    return r;
}

QelOverlayResult *Views::showConfirm(const QString &confirmLabel, const QString &message, bool danger,
                                     const QString &title)
{
    // A QCoro task starts running as soon as it is called and goes on after its handle is dropped.
    // The result must therefore exist before the coroutine is called, and the answer may come long
    // after this method has returned. The other methods below that return a result follow the same
    // order.
    QelOverlayResult *r = newResult();
    (void)answerConfirm(r, context(), confirmLabel, message, ConfirmOptions{danger, title});
    return r;
}

QelOverlayResult *Views::showAppDialog(const QVariantList &actions, const QString &title, const QString &message)
{
    std::vector<DialogChoice> choices;
    for (const QVariant &a : actions) {
        // An entry that is not an object gives an empty map, so it still adds a choice, with an
        // empty label and no value.
        const QVariantMap m = a.toMap();
        // Missing keys get defaults: {label: "Keep", value: 1} becomes an enabled choice of Normal
        // tone with the value 1.
        choices.push_back(DialogChoice{m.value(QStringLiteral("label")).toString(), m.value(QStringLiteral("value")),
                                       toneNamed(m.value(QStringLiteral("tone")).toString()),
                                       m.value(QStringLiteral("enabled"), true).toBool()});
    }
    QelOverlayResult *r = newResult();
    (void)answerDialog(r, context(), std::move(choices), title, message);
    return r;
}

QelOverlayResult *Views::showActionSheet(const QVariantList &actions, const QString &title)
{
    std::vector<SheetAction> choices;
    for (const QVariant &a : actions) {
        const QVariantMap m = a.toMap();
        // A missing "destructive" or "selected" reads as false, since an invalid QVariant converts
        // to false.
        choices.push_back(SheetAction{m.value(QStringLiteral("value")), m.value(QStringLiteral("label")).toString(),
                                      m.value(QStringLiteral("destructive")).toBool(),
                                      m.value(QStringLiteral("selected")).toBool()});
    }
    QelOverlayResult *r = newResult();
    (void)answerSheet(r, context(), std::move(choices), title);
    return r;
}

QelOverlayResult *Views::showTextDialog(const QString &text, const QString &title)
{
    QelOverlayResult *r = newResult();
    (void)answerText(r, context(), text, title);
    return r;
}

QelOverlayResult *Views::showPromptDialog(const QString &title, const QString &hint, const QString &initial,
                                          int maxLength, int maxLines)
{
    QelOverlayResult *r = newResult();
    (void)answerPrompt(r, context(), title, PromptOptions{hint, initial, maxLength, maxLines});
    return r;
}

void Views::showErrorToast(const Failure &failure)
{
    // A null failure shows nothing. The qualified name reaches the free function; unqualified, the
    // lookup would stop at this member.
    if (!failure.isNull())
        velmora::showErrorToast(context(), failure.error());
}

QelOverlayResult *Views::pickPeople(const QString &title, const QVariantList &candidates, const QVariantMap &options)
{
    PeoplePickRequest request;
    request.title = title;
    for (const QVariant &c : candidates) {
        const QVariantMap m = c.toMap();
        // An id that is missing or cannot be read as a number becomes 0. Candidates keep the order
        // of the list, and duplicates are not removed.
        request.candidates.push_back(PeopleCandidate{m.value(QStringLiteral("avatar")).toString(),
                                                     m.value(QStringLiteral("id")).toLongLong(),
                                                     m.value(QStringLiteral("name")).toString()});
    }
    // Keeps an option that was left out (no value) apart from one given as empty: {note: ""}
    // passes on an empty note, {} passes none.
    const auto text = [&options](const char *key) -> std::optional<QString> {
        const QString k = QString::fromLatin1(key);
        if (!options.contains(k))
            return std::nullopt;
        return options.value(k).toString();
    };
    request.note = text("note");
    request.emptyText = text("emptyText");
    // The default of 1 applies only when the key is absent; a given 0 is kept, and a value that is
    // not a number also reads as 0.
    request.minimum = options.value(QStringLiteral("minimum"), 1).toInt();
    request.minimumText = text("minimumText");
    request.danger = options.value(QStringLiteral("danger")).toBool();
    request.nameHint = text("nameHint");
    QelOverlayResult *r = newResult();
    (void)answerPeople(r, context(), std::move(request));
    return r;
}

QelOverlayResult *Views::showRegionPicker(const QString &province, const QString &city, const QString &district)
{
    QelOverlayResult *r = newResult();
    (void)answerRegion(r, context(), province, city, district);
    return r;
}

QelOverlayResult *Views::pushPage(const QUrl &page, const QVariantMap &properties)
{
    QelOverlayResult *r = newResult();
    (void)answerPage(r, context(), PageRequest{page, properties});
    return r;
}

void Views::popPage(const QVariant &value)
{
    UiBridge::instance()->popPage(value);
}

QString Views::amountInput(const QString &text) const
{
    return velmora::amountInput(text);
}

bool Views::isWideLayout(double width) const
{
    return velmora::isWideLayout(width);
}

bool Views::isEmbedded(QQuickItem *item) const
{
    // A null item counts as not embedded and never reaches the lookup.
    return item && EmbeddedPage::maybeOf(item) != nullptr;
}

double Views::pageWidthLimit(QQuickItem *item) const
{
    return velmora::pageWidthLimit(item);
}

double Views::regionPickerHeight(double windowHeight) const
{
    return velmora::regionPickerHeight(windowHeight);
}

void registerUiQml()
{
    // The static's initializer runs on the first call only, so calling this again registers
    // nothing twice.
    static const bool done = [] {
        qml_register_types_Velmora_Ui();
        return true;
    }();
    (void)done;
}

} // namespace velmora
