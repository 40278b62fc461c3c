#pragma once

// What state classes and controllers ask of the user: dialogs, action sheets, a one-line
// prompt, toasts, the people and region pickers and the file chooser. The window's QML
// implements it at run time (UiHost); tests script it, so a controller can be driven to
// "confirm" or "cancel" without a window.

#include "data/regions.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace velmora {

template <typename T> class Provider;
class ForwardSheetState;

// Maps one to one onto the kit's dialog tones.
enum class DialogTone { Normal, Primary, Danger };
QString dialogToneName(DialogTone tone);

// One button of a dialog; an invalid `value` is a button that answers "no value".
struct DialogChoice {
    QString label;
    QVariant value;
    DialogTone tone = DialogTone::Normal;
    bool enabled = true;
};

struct DialogRequest {
    QString title;
    QString message;
    std::vector<DialogChoice> actions;
    // Shown under the message as selectable text that scrolls within half the window.
    QString selectableText;
    // False: only an action closes it (a press outside or Escape does not).
    bool dismissible = true;
};

struct SheetAction {
    QVariant value;
    QString label;
    bool destructive = false;
    bool selected = false;
};

struct ActionSheetRequest {
    std::vector<SheetAction> actions;
    QString cancelLabel;
    QString title;
};

struct PromptRequest {
    QString title;
    QString hint;
    QString initial;
    int maxLength = 40;
    int maxLines = 1;
};

struct PeopleCandidate {
    QString avatar; // picture address, may be empty
    qint64 id = 0;
    QString name;
    bool operator==(const PeopleCandidate &) const = default;
};

struct PeoplePickRequest {
    QString title;
    std::vector<PeopleCandidate> candidates;
    std::optional<QString> note;
    std::optional<QString> emptyText;
    int minimum = 1;
    std::optional<QString> minimumText;
    bool danger = false;
    std::optional<QString> nameHint;
    // Ticked when the picker opens; at most `maximum` ticked (a tick beyond changes nothing).
    std::vector<qint64> initial;
    std::optional<int> maximum;
};

struct PeoplePickResult {
    std::vector<qint64> ids;
    QString name;
    bool operator==(const PeoplePickResult &) const = default;
};

struct RegionPickRequest {
    std::shared_ptr<const RegionCatalog> catalog;
    std::optional<RegionSelection> initial;
};

// The pay sheet: one pay password for one payment or sensitive change.
struct PaySheetRequest {
    QString title;                 // what is being authorised, one line
    std::optional<QString> amount; // the formatted amount, shown large
    bool fullPage = false;         // a full page instead of a bottom sheet
};

struct FileChooserRequest {
    enum class Mode { OpenOne, OpenMany, Save };
    Mode mode = Mode::OpenOne;
    QString title;
    QStringList nameFilters; // "Images (*.png *.jpg)"
    QString suggestedName;   // Save: the proposed file name
};

// A calendar day between `first` and `last` (both included), starting at `initial`.
struct DatePickRequest {
    QDate initial;
    QDate first;
    QDate last;
};

// An hour and a minute, starting at `initial`.
struct TimePickRequest {
    QTime initial;
};

class Prompts {
public:
    virtual ~Prompts();

    // The value of the pressed action, or none when dismissed (barrier, Escape, back).
    virtual QCoro::Task<std::optional<QVariant>> dialog(DialogRequest request) = 0;
    // The chosen action's value, or none when cancelled or dismissed.
    virtual QCoro::Task<std::optional<QVariant>> actionSheet(ActionSheetRequest request) = 0;
    // The submitted text with outer white space removed (possibly empty), or none.
    virtual QCoro::Task<std::optional<QString>> prompt(PromptRequest request) = 0;
    // One toast at a time; a new one replaces the one shown.
    virtual void toast(const QString &text) = 0;
    // None when the user leaves the picker without pressing Done.
    virtual QCoro::Task<std::optional<PeoplePickResult>> pickPeople(PeoplePickRequest request) = 0;
    // None when the sheet is cancelled or dismissed.
    virtual QCoro::Task<std::optional<RegionSelection>> pickRegion(RegionPickRequest request) = 0;
    // Local paths chosen; empty when cancelled.
    virtual QCoro::Task<QStringList> chooseFiles(FileChooserRequest request) = 0;
    // Shows the forward sheet over the state; true when its send button closed it (the
    // choice is then the state's), false when dismissed or closed by the state itself.
    virtual QCoro::Task<bool> forwardSheet(std::shared_ptr<ForwardSheetState> state) = 0;
    // The six digits typed, "forgot" for the forgot-password button, none when closed.
    // Prompts that cannot take payments answer none.
    virtual QCoro::Task<std::optional<QString>> paySheet(PaySheetRequest request);
    // The chosen day (never outside the request's range) or time, none when dismissed.
    // Prompts without these dialogs answer none.
    virtual QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request);
    virtual QCoro::Task<std::optional<QTime>> pickTime(TimePickRequest request);
};

// The window's prompts unless a test overrides it.
extern const Provider<std::shared_ptr<Prompts>> &promptsProvider;

} // namespace velmora
