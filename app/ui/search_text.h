#pragma once

// How a found message and a matched name are shown: the excerpt that brings the match near
// the start, and the matches coloured in an escaped rich text.

#include <QColor>
#include <QString>

namespace velmora {

// White space collapsed; from 8 characters before the match, after "…", when the match
// starts after index 12. The match is found without regard to case in the text itself; a
// text whose lower-case form has another length is shown whole.
QString messageExcerpt(const QString &text, const QString &query);

// The text as styled rich text with every match of the query (case-insensitive, left to
// right, never overlapping) in `color`; everything else escaped. Plain (escaped) when the
// query is empty or lower-casing changes the text's length.
QString highlightMatches(const QString &text, const QString &query, const QColor &color);

} // namespace velmora
