#pragma once

// A text message's body: plain text whose phone numbers are tappable, remembered once tapped
// (across restarts), and the rules of its context menu.

#include "core/state/providers.h"
#include "core/state/screen_state.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmora {

// The message id whose text should select itself; 0 for none.
class TextSelectRequest : public Notifier<qint64> {
public:
    qint64 build(Ref &) override { return 0; }
    void request(qint64 messageId) { setState(messageId); }
    void clear() { setState(0); }
};
extern const NotifierProvider<TextSelectRequest> textSelectRequestProvider;

// The desktop's dialer, through the runner's window channel; false whenever it cannot dial.
QCoro::Task<bool> dialerCanDial();
QCoro::Task<bool> dialerDial(QString number);

class MessageTextState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY styleChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY styleChanged)
    // A number in QML (ids stay below 2^53).
    Q_PROPERTY(double messageId READ messageIdValue WRITE setMessageIdValue NOTIFY messageIdChanged)
    // The body as rich text made only of escaped runs and number anchors ("tel:<number>").
    Q_PROPERTY(QString richText READ richText NOTIFY richTextChanged)
public:
    enum Menu { NoMenu, SelectionToolbar, MessageActions };
    Q_ENUM(Menu)

    explicit MessageTextState(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool mine() const { return m_mine; }
    void setMine(bool mine);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    qint64 messageId() const { return m_messageId; }
    void setMessageId(qint64 id);
    double messageIdValue() const { return double(m_messageId); }
    void setMessageIdValue(double id) { setMessageId(qint64(id)); }
    QString richText() const { return m_richText; }

    // Every pointer press in the bubble.
    Q_INVOKABLE void pointerDown() { m_menuRequested = false; }
    // A context-menu request with the current selection: the selection toolbar, the message
    // actions (at most once per press), or nothing.
    Q_INVOKABLE velmora::MessageTextState::Menu menuFor(const QString &selectedText);
    // Select all is offered unless the whole text is selected.
    Q_INVOKABLE bool offersSelectAll(const QString &selectedText) const { return selectedText != m_text; }
    // A tapped number anchor: remembered, then numberMenu asks what to do with it.
    Q_INVOKABLE void tapNumber(const QString &link);
    // "call" or "copy" chosen from the number menu.
    Q_INVOKABLE void numberChosen(const QString &number, const QString &choice);
    Q_INVOKABLE void copy(const QString &text);

signals:
    void textChanged();
    void styleChanged();
    void messageIdChanged();
    void richTextChanged();
    void numberMenu(const QString &number, bool canDial);
    void selectAllRequested();

private:
    void rebuild();
    void checkSelectRequest(qint64 requested);
    QCoro::Task<> askDialer(QString number);
    QCoro::Task<> dial(QString number);
    void toast(const QString &text);

    QString m_text;
    bool m_mine = false;
    bool m_dark = false;
    qint64 m_messageId = 0;
    bool m_menuRequested = false;
    QStringList m_dialed;
    QString m_richText;
};

// The rich text of a body: escaped runs, numbers as anchors in the fresh or visited colour.
QString messageRichText(const QString &text, bool mine, bool dark, const QStringList &dialed);

} // namespace velmora
