#pragma once

// Everything a message row draws, decided once per entry change: which bubble, its texts,
// its size, the delivery mark, the receipt, the quote and the lock. QML only lays it out.

#include "data/chat_models.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velmora {

class AppLocalizations;

// The enums QML reads as Bubble.Image, Bubble.Failed, Bubble.Post.
namespace BubbleKinds {
Q_NAMESPACE
QML_NAMED_ELEMENT(Bubble)
enum Kind { Text, Image, Video, File, Voice, Call, ChatRecordCard, SharedCard, RedPacket, Plain };
Q_ENUM_NS(Kind)
enum DeliveryMark { None, Sending, Failed };
Q_ENUM_NS(DeliveryMark)
enum CardKind { Contact, Post, Application, Link };
Q_ENUM_NS(CardKind)
} // namespace BubbleKinds

class BubbleContent {
    Q_GADGET
    QML_VALUE_TYPE(bubbleContent)
    QML_UNCREATABLE("made from an entry")
public:
    using Kind = BubbleKinds::Kind;
    using DeliveryMark = BubbleKinds::DeliveryMark;
    using CardKind = BubbleKinds::CardKind;
    static constexpr Kind Text = BubbleKinds::Text, Image = BubbleKinds::Image, Video = BubbleKinds::Video,
                          File = BubbleKinds::File, Voice = BubbleKinds::Voice, Call = BubbleKinds::Call,
                          ChatRecordCard = BubbleKinds::ChatRecordCard, SharedCard = BubbleKinds::SharedCard,
                          RedPacket = BubbleKinds::RedPacket, Plain = BubbleKinds::Plain;
    static constexpr DeliveryMark None = BubbleKinds::None, Sending = BubbleKinds::Sending,
                                  Failed = BubbleKinds::Failed;

    Q_PROPERTY(QString entryKey MEMBER entryKey)
    Q_PROPERTY(int kind READ kindValue)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(bool mine MEMBER mine)
    Q_PROPERTY(bool delivered MEMBER delivered)
    Q_PROPERTY(double messageId READ messageIdValue)
    Q_PROPERTY(int deliveryMark READ deliveryMarkValue)
    Q_PROPERTY(QString failureText MEMBER failureText)
    Q_PROPERTY(bool locked MEMBER locked)
    Q_PROPERTY(QString quoteText MEMBER quoteText)
    Q_PROPERTY(bool receipt MEMBER receipt)
    Q_PROPERTY(bool read MEMBER read)
    Q_PROPERTY(QString callText MEMBER callText)
    Q_PROPERTY(bool callVideo MEMBER callVideo)
    Q_PROPERTY(bool hasCall MEMBER hasCall)
    Q_PROPERTY(qreal mediaWidth MEMBER mediaWidth)
    Q_PROPERTY(qreal mediaHeight MEMBER mediaHeight)
    Q_PROPERTY(QString durationText MEMBER durationText)
    Q_PROPERTY(qreal voiceWidth MEMBER voiceWidth)
    Q_PROPERTY(QString voiceLabel MEMBER voiceLabel)
    Q_PROPERTY(bool unplayed MEMBER unplayed)
    Q_PROPERTY(QString fileName MEMBER fileName)
    Q_PROPERTY(QString sizeLine MEMBER sizeLine)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QStringList lines MEMBER lines)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString footer MEMBER footer)
    Q_PROPERTY(int cardKind READ cardKindValue)
    Q_PROPERTY(QString iconSource MEMBER iconSource)
    Q_PROPERTY(QString avatar MEMBER avatar)
    Q_PROPERTY(double peerId READ peerIdValue)
    Q_PROPERTY(double packetId READ packetIdValue)
    Q_PROPERTY(bool valid READ valid)

public:
    QString entryKey;
    Kind kind = Plain;
    QString body;
    bool mine = false;
    bool delivered = true;
    qint64 messageId = 0;
    DeliveryMark deliveryMark = None;
    QString failureText;
    bool locked = false;
    QString quoteText;
    bool receipt = false;
    bool read = false;
    QString callText;
    bool callVideo = false;
    bool hasCall = false;
    qreal mediaWidth = 0;
    qreal mediaHeight = 0;
    QString durationText;
    qreal voiceWidth = 0;
    QString voiceLabel;
    bool unplayed = false;
    QString fileName;
    QString sizeLine;
    QString title;    // record, shared card
    QStringList lines; // record: its first four items; red packet: greeting is `title`
    QString subtitle;
    QString footer;
    CardKind cardKind = BubbleKinds::Contact;
    QString iconSource; // shared link card's decoded icon, "image://bubble-icon/<entry key>"
    QString avatar;
    qint64 peerId = 0;
    qint64 packetId = 0;

    bool valid() const { return !entryKey.isEmpty(); }
    int kindValue() const { return kind; }
    int deliveryMarkValue() const { return deliveryMark; }
    int cardKindValue() const { return cardKind; }
    // Ids reach QML as numbers (they stay below 2^53).
    double messageIdValue() const { return double(messageId); }
    double peerIdValue() const { return double(peerId); }
    double packetIdValue() const { return double(packetId); }
    // The entry the fetches and opens work on.
    const ChatEntry &entry() const { return m_entry; }

    static BubbleContent make(const AppLocalizations &texts, const ChatEntry &entry, bool mine, bool read);
    bool operator==(const BubbleContent &) const = default;

private:
    ChatEntry m_entry;
};

// The bubble rules QML asks for by value.
class BubbleRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static BubbleRules *create(QQmlEngine *engine, QJSEngine *js);
    // A negative list width means none: the window's width is the base.
    Q_INVOKABLE qreal maxWidth(qreal listWidth, qreal windowWidth) const;
    // 0 for others' bubbles: the shadow colour's opacity on this page background.
    Q_INVOKABLE qreal shadowOpacity(bool mine, const QColor &background) const;

private:
    using QObject::QObject;
};

} // namespace velmora
