#pragma once

// The shared looks of errand tasks: the category icon, the colour of a task state, and what a
// task card shows. The texts are decided here so the card's view only lays them out.

#include "data/errand_models.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The picture of a task category by its icon key; a running figure for any other key.
QString categoryIcon(const QString &iconKey);

// The tones a task state is drawn in (the money tones' numbering: 1 success, 2 warning,
// 3 secondary ink, 4 error, 5 primary).
enum class TaskStateTone { Success = 1, Warning = 2, Secondary = 3, Error = 4, Primary = 5 };
TaskStateTone taskStateColor(const QString &state);

// "线上完成" for an online task, else the city and district that are set, joined by " · ".
QString taskPlaceText(const ErrandTask &task, bool chinese);

// What a task card shows, ready for its view.
class TaskCardValue {
    Q_GADGET
    QML_VALUE_TYPE(taskCardValue)
    Q_PROPERTY(double taskId READ taskIdNumber)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString categoryTitle MEMBER categoryTitle)
    Q_PROPERTY(QString reward MEMBER reward)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(QString stateLabel MEMBER stateLabel)
    Q_PROPERTY(int stateTone MEMBER stateTone)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QStringList metaIcons MEMBER metaIcons)
    Q_PROPERTY(QStringList metaTexts MEMBER metaTexts)
public:
    // QML reads the id as a number (qmllint has no type for a 64-bit integer property).
    double taskIdNumber() const { return double(taskId); }
    qint64 taskId = 0;
    QString icon;
    QString title;
    QString categoryTitle;
    QString reward;
    QString state;
    QString stateLabel;
    int stateTone = int(TaskStateTone::Secondary);
    QString content;
    // The detail lines in order: where, until when, the goods budget, the person.
    QStringList metaIcons;
    QStringList metaTexts;
    bool operator==(const TaskCardValue &) const = default;
};

// The card of a task with the start data (none while it loads) and the person to name.
TaskCardValue taskCardOf(const ErrandTask &task, const ErrandBoot *boot, const ErrandPerson *person, bool chinese,
                         const QString &localeTag);

} // namespace velmora
