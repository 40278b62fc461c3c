/*
 * Prepares search hits for display: messageExcerpt shortens a message around its first match, and
 * highlightMatches colours the matches.
 */
#include "ui/search_text.h"

#include "core/format/format.h"

namespace velmora {

QString messageExcerpt(const QString &text, const QString &query)
{
    const QString s = collapseWhitespace(text);
    if (s.toLower().size() != s.size())
        return s;
    const qsizetype i = s.indexOf(query, 0, Qt::CaseInsensitive);
    // This also covers -1, no match. A match at 20 cuts from 12, which puts it at index 9 behind
    // the "…".
    if (i <= 12)
        return s;
    return QStringLiteral("…") + s.mid(i - 8);
}

QString highlightMatches(const QString &text, const QString &query, const QColor &color)
{
    const QString lt = text.toLower();
    const QString lq = query.toLower();
    if (lq.isEmpty() || lt.size() != text.size())
        return text.toHtmlEscaped();
    const QString open = QStringLiteral("<font color=\"") + color.name(QColor::HexRgb) + QStringLiteral("\">");
    QString out;
    qsizetype end = 0;
    for (qsizetype p = lt.indexOf(lq); p >= 0; p = lt.indexOf(lq, end)) {
        // Pieces are cut from the raw text and escaped one by one, since escaping first would
        // shift the positions found in lt.
        if (end < p)
            out += text.mid(end, p - end).toHtmlEscaped();
        end = p + lq.size();
        out += open + text.mid(p, lq.size()).toHtmlEscaped() + QStringLiteral("</font>");
    }
    if (end < text.size())
        out += text.mid(end).toHtmlEscaped();
    return out;
}

} // namespace velmora
