#pragma once

// What the task detail page shows of a task and which buttons it offers, decided from the
// task as the service answered it (its "role" and "actions"), never worked out from the
// state alone.

#include "data/errand_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {

// A label and its value.
struct DetailRowValue {
    Q_GADGET
    QML_VALUE_TYPE(detailRowValue)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
public:
    QString label;
    QString value;
    bool operator==(const DetailRowValue &) const = default;
};

// A row of the people block: a party (avatar, name and "发布人 · 完成 3 单 · 4.8 分（2 条评价）"),
// or with `phoneRow` a party's phone number.
struct PersonLineValue {
    Q_GADGET
    QML_VALUE_TYPE(personLineValue)
    Q_PROPERTY(double userId READ userIdNumber)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString avatar MEMBER avatar)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool phoneRow MEMBER phoneRow)
    Q_PROPERTY(QString phoneLabel MEMBER phoneLabel)
    Q_PROPERTY(QString phone MEMBER phone)
public:
    // QML reads the id as a number (qmllint has no type for a 64-bit integer property).
    double userIdNumber() const { return double(userId); }
    qint64 userId = 0;
    QString name;
    QString avatar;
    QString subtitle;
    bool phoneRow = false;
    QString phoneLabel;
    QString phone;
    bool operator==(const PersonLineValue &) const = default;
};

struct ReviewRowValue {
    Q_GADGET
    QML_VALUE_TYPE(reviewRowValue)
    Q_PROPERTY(QString stars MEMBER stars)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString content MEMBER content)
public:
    QString stars;
    QString title;
    QString content;
    bool operator==(const ReviewRowValue &) const = default;
};

// One button of the action bar: the service's action name, its label and whether it is filled.
struct ActionButtonValue {
    Q_GADGET
    QML_VALUE_TYPE(actionButtonValue)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool filled MEMBER filled)
public:
    QString name;
    QString label;
    bool filled = false;
    bool operator==(const ActionButtonValue &) const = default;
};

// Everything above the action bar, block by block; a block the viewer may not see is empty.
struct TaskDetailValue {
    Q_GADGET
    QML_VALUE_TYPE(taskDetailValue)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString categoryTitle MEMBER categoryTitle)
    Q_PROPERTY(QString stateLabel MEMBER stateLabel)
    Q_PROPERTY(int stateTone MEMBER stateTone)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString reward MEMBER reward)
    Q_PROPERTY(QString goodsLine MEMBER goodsLine)
    Q_PROPERTY(QList<velmora::DetailRowValue> infoRows MEMBER infoRows)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QList<velmora::PersonLineValue> people MEMBER people)
    Q_PROPERTY(bool waiting MEMBER waiting)
    Q_PROPERTY(bool showDelivery MEMBER showDelivery)
    Q_PROPERTY(QString deliveryNote MEMBER deliveryNote)
    Q_PROPERTY(QString goodsPaid MEMBER goodsPaid)
    Q_PROPERTY(bool showMoney MEMBER showMoney)
    Q_PROPERTY(QList<velmora::DetailRowValue> moneyRows MEMBER moneyRows)
    Q_PROPERTY(QString moneyNote MEMBER moneyNote)
    Q_PROPERTY(bool showDispute MEMBER showDispute)
    Q_PROPERTY(QList<velmora::DetailRowValue> disputeRows MEMBER disputeRows)
    Q_PROPERTY(QList<velmora::DetailRowValue> decisionRows MEMBER decisionRows)
    Q_PROPERTY(QString disputeNote MEMBER disputeNote)
    Q_PROPERTY(QList<velmora::ReviewRowValue> reviews MEMBER reviews)
public:
    QString icon;
    QString categoryTitle;
    QString stateLabel;
    int stateTone = 3;
    QString title;
    QString reward;
    QString goodsLine;
    QList<DetailRowValue> infoRows;
    QString content;
    // The poster and the poster's phone, then the runner and the runner's phone.
    QList<PersonLineValue> people;
    // Nobody known took the task.
    bool waiting = false;
    bool showDelivery = false;
    QString deliveryNote;
    QString goodsPaid;
    bool showMoney = false;
    QList<DetailRowValue> moneyRows;
    QString moneyNote;
    bool showDispute = false;
    QList<DetailRowValue> disputeRows;
    QList<DetailRowValue> decisionRows;
    QString disputeNote;
    QList<ReviewRowValue> reviews;
    bool operator==(const TaskDetailValue &) const = default;
};

namespace errand {

// The states in which the platform still holds the money.
bool isHeldState(const QString &state);
// The files of one stage ("brief", "delivery", "dispute"), in order.
std::vector<ErrandFileRef> filesOfStage(const ErrandTask &task, const QString &stage);
// What the page shows of the task to its viewer (a party when "role" is not empty).
TaskDetailValue taskDetailOf(const ErrandTask &task, const ErrandBoot *boot, bool chinese, const QString &localeTag);
// "发布人 · 完成 3 单 · 4.8 分（2 条评价）"; the rating part only for a rated person.
QString personSubtitle(const ErrandPerson &person, const QString &roleText, bool chinese);
// One button per name of the task's "actions", in the service's order.
QList<ActionButtonValue> actionButtons(const ErrandTask &task, bool chinese);
// Taking the task needs a verified identity unless it comes from no other module and its
// category is known and does not ask for one.
bool needsVerification(const ErrandTask &task, const ErrandBoot *boot);
// The text of the confirmation before paying the runner.
QString confirmMessage(const ErrandTask &task, const std::vector<ErrandCurrency> &currencies, bool chinese);
// The number as dialled: without blanks and "-".
QString dialNumber(const QString &number);

} // namespace errand
} // namespace velmora
