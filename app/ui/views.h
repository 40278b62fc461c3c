#pragma once

// What QML pages call: the dialogs, prompts and toasts of the app, the page navigator and a
// few layout decisions. Answers arrive as overlay results (`done(value)`).

#include "kestrio_ui/overlays.h"
#include "ui/async_view.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace velmora {

class ViewContext;

class Views : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Views *create(QQmlEngine *engine, QJSEngine *js);

    // Answers true or false (dismissing is false).
    Q_INVOKABLE velmora::QelOverlayResult *showConfirm(const QString &confirmLabel, const QString &message,
                                                       bool danger = true, const QString &title = QString());
    // actions: [{label, value, tone: "normal"|"primary"|"danger"}]; answers the value or undefined.
    Q_INVOKABLE velmora::QelOverlayResult *showAppDialog(const QVariantList &actions, const QString &title,
                                                         const QString &message = QString());
    // actions: [{value, label, destructive, selected}]; answers the value or undefined.
    Q_INVOKABLE velmora::QelOverlayResult *showActionSheet(const QVariantList &actions,
                                                           const QString &title = QString());
    Q_INVOKABLE velmora::QelOverlayResult *showTextDialog(const QString &text, const QString &title = QString());
    // Answers the trimmed text, or undefined.
    Q_INVOKABLE velmora::QelOverlayResult *showPromptDialog(const QString &title, const QString &hint = QString(),
                                                            const QString &initial = QString(), int maxLength = 40,
                                                            int maxLines = 1);
    Q_INVOKABLE void showErrorToast(const velmora::Failure &failure);
    // The text a failure face shows; re-read it when the language changes.
    Q_INVOKABLE QString failureText(const velmora::Failure &failure) const { return failure.text(); }

    // candidates: [{id, name, avatar}]; options: {note, emptyText, minimum, minimumText, danger,
    // nameHint}. Answers {ids, name}, or undefined when the page is left without Done.
    Q_INVOKABLE velmora::QelOverlayResult *pickPeople(const QString &title, const QVariantList &candidates,
                                                      const QVariantMap &options = {});
    // The shipped catalogue, starting from these codes (empty: nothing chosen). Answers
    // {province, city, district, label}, or undefined when cancelled.
    Q_INVOKABLE velmora::QelOverlayResult *showRegionPicker(const QString &province = QString(),
                                                            const QString &city = QString(),
                                                            const QString &district = QString());

    // Pushes a page on the root navigator; answers what it pops with, or undefined.
    Q_INVOKABLE velmora::QelOverlayResult *pushPage(const QUrl &page, const QVariantMap &properties = {});
    // Closes the top page of the root navigator with the value.
    Q_INVOKABLE void popPage(const QVariant &value = QVariant());

    Q_INVOKABLE bool isWideLayout(double width) const;
    Q_INVOKABLE double pageWidthLimit(QQuickItem *item) const;
    // The item lies inside another page's EmbeddedPage.
    Q_INVOKABLE bool isEmbedded(QQuickItem *item) const;
    Q_INVOKABLE double regionPickerHeight(double windowHeight) const;
    // The input filter of every money field.
    Q_INVOKABLE QString amountInput(const QString &text) const;
    // The face of a watched future's snapshot.
    Q_INVOKABLE velmora::AsyncFace futureFace(bool done, bool hasData, const velmora::Failure &failure,
                                              bool isEmpty) const
    {
        return velmora::futureFace(done, hasData, failure, isEmpty);
    }

private:
    explicit Views(QObject *parent = nullptr);
    QelOverlayResult *newResult();
    static ViewContext context();
};

// Registers the Velmora.Ui module (static libraries drop it otherwise); after the kit's.
void registerUiQml();

} // namespace velmora
