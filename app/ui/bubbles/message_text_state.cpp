/*
 * Turns a message body into rich text with tappable phone numbers, and decides what a press, a tap
 * or a menu choice leads to. A new text, side, theme or dialed list ends in rebuild, which
 * publishes the HTML only when it differs. A tapped anchor is recorded in the dialed numbers, then
 * the dialer is asked and numberMenu is emitted; the choice returns through numberChosen. Waits
 * and queued calls can outlast the bubble, so the code after them checks that the object still
 * exists.
 */
#include "ui/bubbles/message_text_state.h"

#include "data/bubble_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "platform/dialer.h"
#include "platform/window_channel.h"
#include "state/settings/settings_controller.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>

namespace velmora {

const NotifierProvider<TextSelectRequest> textSelectRequestProvider{"textSelectRequestProvider"};

QCoro::Task<bool> dialerCanDial()
{
    try {
        co_return co_await Dialer::canDial();
    } catch (...) {
        co_return false;
    }
}

// An exception from the dialer is turned into false, so callers handle one kind of refusal; only a
// std::exception leaves a line in the log.
QCoro::Task<bool> dialerDial(QString number)
{
    try {
        co_return co_await Dialer::dial(std::move(number));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Dial:" << e.what();
    } catch (...) {
    }
    co_return false;
}

QString messageRichText(const QString &text, bool mine, bool dark, const QStringList &dialed)
{
    // The side is tested before the theme, so the user's own messages keep the same two colours in
    // light and dark.
    const char *fresh = mine ? "#FFE07A" : dark ? "#6EA8FF" : "#1E6FD9";
    const char *visited = mine ? "#D7D7FF" : dark ? "#C49BFF" : "#8E44AD";
    // Every run is escaped: markup in a body is shown as typed and never loads anything.
    const auto escaped = [](const QString &run) {
        return run.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    };
    // With pre-wrap, repeated spaces in the body stay visible instead of collapsing into one.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap; line-height: 140%\">");
    for (const PhoneSegment &segment : phoneSegments(text)) {
        if (!segment.number) {
            html += escaped(segment.text);
            continue;
        }
        // A link is visited when the dialed list holds its number without the mainland prefix. The
        // anchor itself keeps the segment's number, prefix included, and shows the text as typed.
        const QLatin1String colour(dialed.contains(stripMainlandPrefix(*segment.number)) ? visited : fresh);
        // One arg call with three values fills them in a single pass, so a value that contains a
        // "%1" of its own is not filled again.
        html += QStringLiteral("<a href=\"tel:%1\" style=\"color:%2; text-decoration: underline\">%3</a>")
                    .arg(*segment.number, colour, escaped(segment.text));
    }
    return html + QStringLiteral("</span>");
}

MessageTextState::MessageTextState(QObject *parent) : ScreenState(parent)
{
    watch(dialedNumbersProvider, [this](const QStringList &numbers) {
        m_dialed = numbers;
        rebuild();
    });
    watch(textSelectRequestProvider, [this](qint64 requested) { checkSelectRequest(requested); });
}

void MessageTextState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    rebuild();
}

void MessageTextState::setMine(bool mine)
{
    if (mine == m_mine)
        return;
    m_mine = mine;
    emit styleChanged();
    rebuild();
}

void MessageTextState::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit styleChanged();
    rebuild();
}

void MessageTextState::setMessageId(qint64 id)
{
    if (id == m_messageId)
        return;
    m_messageId = id;
    emit messageIdChanged();
    // A request may have been published before this bubble got its id, so the current one is
    // checked here as well as in the watch.
    checkSelectRequest(read(textSelectRequestProvider));
}

void MessageTextState::rebuild()
{
    const QString html = messageRichText(m_text, m_mine, m_dark, m_dialed);
    // Many changes leave the HTML as it was: a theme switch on an own message, or a newly dialed
    // number that this text does not contain. Nothing is emitted then.
    if (html == m_richText)
        return;
    m_richText = html;
    emit richTextChanged();
}

void MessageTextState::checkSelectRequest(qint64 requested)
{
    // The test for 0 matters because m_messageId also starts at 0: without it, a bubble that has
    // no id would match the cleared request.
    if (requested == 0 || requested != m_messageId)
        return;
    // Reset in a later step: the request is being published right now.
    QPointer<MessageTextState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Cleared so that a bubble given this id later does not select itself again. The 0
            // published by this is ignored by checkSelectRequest.
            self->notifier(textSelectRequestProvider)->clear();
            emit self->selectAllRequested();
        },
        Qt::QueuedConnection);
}

MessageTextState::Menu MessageTextState::menuFor(const QString &selectedText)
{
    // A selection of nothing but spaces or line breaks counts as no selection. This branch leaves
    // m_menuRequested alone, so it does not use up the press's one message menu.
    if (!selectedText.trimmed().isEmpty())
        return SelectionToolbar;
    // pointerDown resets the flag. Two requests during one press therefore give MessageActions and
    // then NoMenu.
    const bool first = !m_menuRequested;
    m_menuRequested = true;
    return first ? MessageActions : NoMenu;
}

void MessageTextState::tapNumber(const QString &link)
{
    if (!link.startsWith(QLatin1String("tel:")))
        return;
    // Drops the four characters of "tel:", so "tel:12345" gives "12345".
    const QString number = link.mid(4);
    // Recorded at the tap, before the menu appears, whatever the user then chooses.
    notifier(dialedNumbersProvider)->add(number);
    (void)askDialer(number);
}

QCoro::Task<> MessageTextState::askDialer(QString number)
{
    QPointer<MessageTextState> self(this);
    const bool canDial = co_await dialerCanDial();
    // The menu is asked for even when the device cannot dial; canDial only tells it so, and
    // copying remains possible.
    if (self && self->mounted())
        emit self->numberMenu(number, canDial);
}

void MessageTextState::numberChosen(const QString &number, const QString &choice)
{
    if (choice == QLatin1String("call"))
        (void)dial(number);
    else if (choice == QLatin1String("copy"))
        copy(number);
}

QCoro::Task<> MessageTextState::dial(QString number)
{
    QPointer<MessageTextState> self(this);
    const bool placed = co_await dialerDial(number);
    // Only a call that was not placed gets a message; a placed one stays silent.
    if (self && self->mounted() && !placed)
        self->toast(localizedPick(AppLocalizations::of(), "这台设备上没有可以拨打电话的应用",
                                  "No app on this device can make calls"));
}

void MessageTextState::copy(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    toast(localizedPick(AppLocalizations::of(), "已复制", "Copied"));
}

void MessageTextState::toast(const QString &text)
{
    const ViewContext context = ViewContext::of(*this);
    if (context.prompts())
        context.prompts()->toast(text);
}

} // namespace velmora
