/*
 * Puts a dropped file's name, when it has one, before the reason it was refused.
 */
#include "pages/conversation_page/dropped_files.h"

namespace velmora {

QString dropRejectedText(bool zh, const DropRejected &rejected)
{
    const QString reason = attachmentRejectedText(zh, rejected);
    return rejected.name().isEmpty() ? reason : rejected.name() + QStringLiteral(": ") + reason;
}

} // namespace velmora
