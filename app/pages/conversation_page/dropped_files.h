#pragma once

// Files dropped onto a conversation and the pending items they become.

#include "data/attachment_rules.h"
#include "pages/conversation_page/composer/composer_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

struct DroppedFile {
    QString name;
    qint64 size = 0;
    QString path;
    std::optional<QByteArray> bytes; // a packed folder
};

// A refused drop; the name of the refused item is empty for "count".
class DropRejected : public AttachmentRejected {
public:
    DropRejected(QString name, QString reason) : AttachmentRejected(std::move(reason)), m_name(std::move(name)) {}
    const QString &name() const noexcept { return m_name; }

private:
    QString m_name;
};

// Up to `room` top-level items; more fails with "count". A path that is not a readable file
// fails with "unreadable" and its name.
QList<DroppedFile> collectDroppedFiles(const QStringList &paths, int room);

// The text of a refused drop: "name: reason", or the reason alone without a name.
QString dropRejectedText(bool zh, const DropRejected &rejected);

} // namespace velmora
