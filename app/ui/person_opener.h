#pragma once

// How any screen opens a person's page: what the opener knows of the person and what it
// adds to the page's menu. The page itself lives with the contacts screens.

#include "data/chat_models.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ViewContext;

// An entry the opener adds to the page's menu; choosing it closes the page (unless embedded),
// then starts `run` without awaiting it.
struct PersonAction {
    bool danger = false;
    QString label;
    std::function<QCoro::Task<>()> run;
};

// Everything the page is opened with; made by the opener and handed to the page, which owns
// it from then on.
class PersonPageArgs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openPersonPage")
public:
    explicit PersonPageArgs(QObject *parent = nullptr) : QObject(parent) {}

    qint64 userId = 0;
    QString name;
    QString avatar;
    QString signature;
    QString addProof;
    std::optional<qint64> cardMessageId;
    std::optional<GroupDetails> group;
    std::vector<PersonAction> actions;
    bool embedded = false;
    // Run after the friend was removed while the page is embedded.
    std::function<void()> onClosed;
};

struct PersonOpenOptions {
    std::vector<PersonAction> actions{};
    std::optional<qint64> cardMessageId{};
    std::optional<GroupDetails> group{};
};

// Pushes the person's page (no signature or proof known, not embedded); completes when it
// closes.
QCoro::Task<> openPersonPage(ViewContext context, QString avatar, QString name, qint64 userId,
                             PersonOpenOptions options = {});
// Pushes the page with arguments made by the caller (the card lookup, the block list).
QCoro::Task<> pushPersonPage(ViewContext context, PersonPageArgs *args);

} // namespace velmora
