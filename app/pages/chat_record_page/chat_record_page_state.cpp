/*
 * Turns the JSON text of a card into the title and rows that QML binds to. Setting a different
 * card and switching the app language both end in the same rebuild. It replaces title and rows
 * together and then signals once, so QML is not told of a half-updated page.
 */
#include "pages/chat_record_page/chat_record_page_state.h"

#include "core/json/json.h"
#include "data/bubble_texts.h"
#include "l10n/app_locale.h"
#include "ui/view_context.h"

#include <QDateTime>

namespace velmora {

ChatRecordPageState::ChatRecordPageState(QObject *parent) : PageState(parent)
{
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &ChatRecordPageState::present);
}

ChatRecordPageState::ChatRecordPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &ChatRecordPageState::present);
}

void ChatRecordPageState::setCard(const QString &card)
{
    if (card == m_card)
        return;
    m_card = card;
    present();
}

void ChatRecordPageState::present()
{
    // A throw during parsing leaves this empty, which clears both title and rows, so nothing of
    // the previous card stays on screen.
    std::optional<ChatRecord> record;
    try {
        record = ChatRecord::tryParse(parseJson(m_card.toUtf8()));
    } catch (...) {
        record.reset();
    }
    m_title = record ? record->title : QString();
    m_rows = record ? chat_record::recordRows(ViewContext::of(*this).localizations(),
                                              AppLocale::instance().locale().bcp47Name(), *record,
                                              QDateTime::currentMSecsSinceEpoch())
                    : QList<RecordRowValue>();
    emit changed();
}

} // namespace velmora
