#pragma once

// The page of a forwarded chat record: everything comes from the card itself; it reads no
// store and calls no service.

#include "pages/chat_record_page/chat_record_rules.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

class ChatRecordPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    // The card map as JSON text; anything that is not a chat record shows an empty page.
    Q_PROPERTY(QString card READ card WRITE setCard NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QList<velmora::RecordRowValue> rows READ rows NOTIFY changed)

public:
    explicit ChatRecordPageState(QObject *parent = nullptr);
    explicit ChatRecordPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString card() const { return m_card; }
    void setCard(const QString &card);
    QString title() const { return m_title; }
    QList<RecordRowValue> rows() const { return m_rows; }

Q_SIGNALS:
    void changed();

private:
    void present();

    QString m_card;
    QString m_title;
    QList<RecordRowValue> m_rows;
};

} // namespace velmora
