#pragma once

// The window's side of the prompts and the navigator: requests go to the UiHost view in the
// window (or straight to the kit's overlays), answers come back as overlay results. Without
// a host every request is answered "dismissed", so nothing waits for a window that is not there.

#include "kestrio_ui/overlays.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/wallet/pin_entry.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <vector>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace velmora {

class PickPeopleState;
class RegionPickerState;
class ForwardSheetState;

// The one-field text prompt while it is shown.
class PromptDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the prompts")
    Q_PROPERTY(QString title MEMBER m_title CONSTANT)
    Q_PROPERTY(QString hint MEMBER m_hint CONSTANT)
    Q_PROPERTY(QString initial MEMBER m_initial CONSTANT)
    Q_PROPERTY(int maxLength MEMBER m_maxLength CONSTANT)
    Q_PROPERTY(int maxLines MEMBER m_maxLines CONSTANT)
    Q_PROPERTY(QVariantList actions MEMBER m_actions CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The index of the submitting action (what Enter presses in a one-line prompt).
    Q_PROPERTY(int submitIndex READ submitIndex CONSTANT)
public:
    static constexpr int kCancel = 0;
    static constexpr int kSubmit = 1;
    PromptDialogState(const PromptRequest &request, QObject *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &t);
    int submitIndex() const { return kSubmit; }

signals:
    void textChanged();

private:
    QString m_title, m_hint, m_initial, m_text;
    int m_maxLength, m_maxLines;
    QVariantList m_actions;
};

// The date or time dialog while it is shown: the day within first .. last, or the hour and
// minute, as the user moves them.
class DateTimeDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the prompts")
    Q_PROPERTY(bool timeMode MEMBER m_timeMode CONSTANT)
    Q_PROPERTY(QDate first MEMBER m_first CONSTANT)
    Q_PROPERTY(QDate last MEMBER m_last CONSTANT)
    Q_PROPERTY(QDate date READ date NOTIFY changed)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY changed)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY changed)
    // The month the calendar shows (its first day).
    Q_PROPERTY(QDate month READ month NOTIFY changed)
    // The same month as numbers and text, for the calendar grid and its heading.
    Q_PROPERTY(int monthYear READ monthYear NOTIFY changed)
    Q_PROPERTY(int monthIndex READ monthIndex NOTIFY changed)
    Q_PROPERTY(QString monthText READ monthText NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList actions READ actions CONSTANT)
public:
    static constexpr int kCancel = 0;
    static constexpr int kSubmit = 1;
    explicit DateTimeDialogState(const DatePickRequest &request, QObject *parent = nullptr);
    explicit DateTimeDialogState(const TimePickRequest &request, QObject *parent = nullptr);
    QDate date() const { return m_date; }
    int hour() const { return m_time.hour(); }
    int minute() const { return m_time.minute(); }
    QTime time() const { return m_time; }
    QDate month() const { return m_month; }
    int monthYear() const { return m_month.year(); }
    // 0 for January, as the calendar grid counts.
    int monthIndex() const { return m_month.month() - 1; }
    QString monthText() const { return m_month.toString(QStringLiteral("yyyy-MM")); }
    QString title() const;
    QVariantList actions() const;
    void setHour(int hour);
    void setMinute(int minute);
    // A day outside first .. last is refused.
    Q_INVOKABLE bool choose(QDate day);
    Q_INVOKABLE bool selectable(QDate day) const;
    // Moves the calendar by months, never past the months of first and last.
    Q_INVOKABLE void moveMonth(int by);

signals:
    void changed();

private:
    bool m_timeMode = false;
    QDate m_first, m_last, m_date, m_month;
    QTime m_time;
};

class UiBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hostAttached READ hostAttached WRITE setHostAttached NOTIFY hostChanged)
public:
    static UiBridge *instance();
    static UiBridge *create(QQmlEngine *engine, QJSEngine *js);

    bool hostAttached() const { return m_host; }
    // Detaching answers every request still open as dismissed.
    void setHostAttached(bool on);

    QelOverlayResult *requestTextDialog(const QVariantList &actions, const QString &title, const QString &message,
                                        const QString &text, bool dismissible = true);
    QelOverlayResult *requestPrompt(PromptDialogState *state);
    // `owned` goes to the page (see PageRequest); deleted when no page is shown.
    QelOverlayResult *requestPage(const QUrl &page, const QVariantMap &properties, QObject *owned = nullptr,
                                  int transition = 0, bool replaceTop = false);
    QelOverlayResult *requestRegionPicker(RegionPickerState *state);
    QelOverlayResult *requestForwardSheet(ForwardSheetState *state);
    // Finishes when the sheet closed; the state holds what it closed with.
    QelOverlayResult *requestPaySheet(PaySheetState *state);
    QelOverlayResult *requestDateTime(DateTimeDialogState *state);
    QelOverlayResult *requestFiles(int mode, const QString &title, const QStringList &filters,
                                   const QString &suggestedName);
    // The top page of the root navigator closes with this value.
    Q_INVOKABLE void popPage(const QVariant &value = QVariant());
    // Every page of the root navigator closes (answering none).
    Q_INVOKABLE void popAllPages();
    // The host gives a request's object to its page (null: no page was made, so it goes).
    Q_INVOKABLE void adopt(QObject *owned, QQuickItem *page);

signals:
    void hostChanged();
    void textDialogRequested(velmora::QelOverlayResult *result, const QVariantList &actions, const QString &title,
                             const QString &message, const QString &text, bool dismissible);
    void promptRequested(velmora::QelOverlayResult *result, velmora::PromptDialogState *state);
    void pageRequested(velmora::QelOverlayResult *result, const QUrl &page, const QVariantMap &properties,
                       QObject *owned, int transition, bool replaceTop);
    void popRequested(const QVariant &value);
    void popAllRequested();
    void regionPickerRequested(velmora::QelOverlayResult *result, velmora::RegionPickerState *state);
    void forwardSheetRequested(velmora::QelOverlayResult *result, velmora::ForwardSheetState *state);
    void paySheetRequested(velmora::QelOverlayResult *result, velmora::PaySheetState *state);
    void dateTimeRequested(velmora::QelOverlayResult *result, velmora::DateTimeDialogState *state);
    // mode: 0 one file to open, 1 several, 2 a file to save
    void fileChooserRequested(velmora::QelOverlayResult *result, int mode, const QString &title,
                              const QStringList &filters, const QString &suggestedName);

private:
    explicit UiBridge(QObject *parent = nullptr);
    // A result for the host, or one answered "dismissed" on the next turn without a host.
    QelOverlayResult *newResult(bool &deliver);
    // Emits the request with a new result when a host listens.
    template <typename Signal, typename... A> QelOverlayResult *request(Signal signal, const A &...args);

    bool m_host = false;
    std::vector<QPointer<QelOverlayResult>> m_open;
};

// Resumes with the result's value, or an invalid value when it is destroyed unanswered.
QCoro::Task<QVariant> awaitOverlayResult(QelOverlayResult *result);

// The implementations over the window (the defaults of promptsProvider and navigatorProvider).
std::shared_ptr<Prompts> windowPrompts();
std::shared_ptr<Navigator> windowNavigator();

// The page file of a view of this module, for pushPage.
QUrl uiPageUrl(const QString &fileName);

} // namespace velmora
