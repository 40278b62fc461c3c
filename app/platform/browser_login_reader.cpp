/*
 * Parses one HTTP/1.1 request from bytes that may arrive in pieces of any size. Each feed adds to
 * a pending buffer and moves the state from head to body to done, consuming what is complete and
 * leaving the rest for the next feed. The body is either counted by a content length or decoded
 * from chunks, and can be taken out piece by piece. Any breach of the strict syntax ends in the
 * invalid state, and after that or completion further bytes are ignored.
 */
#include "platform/browser_login_reader.h"

#include <algorithm>

namespace velmora {

namespace {

bool isTokenChar(char c)
{
    static constexpr QByteArrayView extra("!#$%&'*+-.^_`|~");
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isFieldValueChar(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
    // 0x20 test; they are accepted in values.
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

QByteArrayView withoutBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool isDecimal(QByteArrayView text, qsizetype maxDigits)
{
    return !text.isEmpty() && text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// CR only before LF and LF only after CR.
bool hasOnlyCrlf(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

constexpr qsizetype kMaxChunkSizeDigits = 8;

} // namespace

// The name must be given in lower case, as parseHead stores it. A field that occurs twice gives
// none, just like an absent one.
std::optional<QByteArray> BrowserLoginHead::single(QByteArrayView name) const
{
    std::optional<QByteArray> found;
    for (const auto &[field, value] : fields) {
        if (field != name)
            continue;
        if (found)
            return std::nullopt;
        found = value;
    }
    return found;
}

void BrowserLoginReader::feed(QByteArrayView bytes)
{
    if (m_state == State::Done || m_state == State::Invalid || bytes.isEmpty())
        return;
    m_pending.append(bytes);
    if (m_state == State::Head)
        readHead();
    // Not an else: readHead may have just switched to the body, whose first bytes can arrive in
    // the same feed as the head.
    if (m_state == State::Body)
        readBody();
}

QByteArray BrowserLoginReader::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

// Body bytes not yet taken are dropped too, so a broken request leaves nothing for takeBody.
void BrowserLoginReader::fail()
{
    m_state = State::Invalid;
    m_pending.clear();
    m_body.clear();
}

void BrowserLoginReader::readHead()
{
    const qsizetype end = m_pending.indexOf("\r\n\r\n");
    if (end < 0) {
        // A CR at the very end may be half of a CRLF split between two feeds, so it is left out of
        // the check until its successor arrives.
        if (m_pending.size() > kMaxHeadBytes || !hasOnlyCrlf(m_pending.endsWith('\r') ? m_pending.chopped(1) : m_pending))
            fail();
        return;
    }
    // The first CRLF of the blank-line mark stays with the head, so that every line ends in one.
    // For "GET / HTTP/1.1" alone, end is 14: parseHead gets 16 bytes and 18 are removed.
    if (end + 4 > kMaxHeadBytes || !parseHead(QByteArrayView(m_pending).first(end + 2))) {
        fail();
        return;
    }
    m_pending.remove(0, end + 4);
    m_hasHead = true;
    if (m_head.chunked) {
        m_state = State::Body;
    } else if (m_head.contentLength.value_or(0) > 0) {
        m_remaining = *m_head.contentLength;
        m_state = State::Body;
    } else {
        m_pending.clear();
        m_state = State::Done;
    }
}

bool BrowserLoginReader::parseHead(QByteArrayView head)
{
    if (!hasOnlyCrlf(head))
        return false;
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    while (from < head.size()) {
        // This finds a line end each time only because the head passed in ends in CRLF.
        const qsizetype eol = head.indexOf(QByteArrayView("\r\n"), from);
        lines.append(head.sliced(from, eol - from));
        from = eol + 2;
    }
    if (lines.isEmpty() || lines.size() > kMaxHeadLines)
        return false;

    const QByteArrayView requestLine = lines.front();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
    // Exactly two spaces are allowed; a third one fails the request line.
    if (secondSpace < 0 || requestLine.indexOf(' ', secondSpace + 1) >= 0)
        return false;
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(secondSpace + 1);
    const bool targetValid = !target.isEmpty() && std::all_of(target.begin(), target.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    if (!isToken(method) || !targetValid || version != QByteArrayView("HTTP/1.1"))
        return false;
    m_head.method = method.toByteArray();
    m_head.target = target.toByteArray();

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        // A line that begins with a blank would continue the previous one (folding).
        const qsizetype colon = line.indexOf(':');
        // A position of -1 means no colon and 0 an empty name. "Host : x" fails as well, since a
        // blank is not a token character.
        if (colon <= 0 || !isToken(line.first(colon)))
            return false;
        const QByteArrayView value = withoutBlanks(line.sliced(colon + 1));
        if (!std::all_of(value.begin(), value.end(), isFieldValueChar))
            return false;
        // Copies are needed because the views point into m_pending, from which readHead removes
        // the head afterwards.
        m_head.fields.append({line.first(colon).toByteArray().toLower(), value.toByteArray()});
    }

    QList<QByteArray> lengths;
    QList<QByteArray> codings;
    for (const auto &[name, value] : m_head.fields) {
        if (name == "content-length")
            lengths.append(value);
        else if (name == "transfer-encoding")
            codings.append(value);
    }
    // Two lengths, even equal ones, or a length beside a coding are refused, so that just one rule
    // decides where the body ends.
    if (lengths.size() > 1 || codings.size() > 1 || (!lengths.isEmpty() && !codings.isEmpty()))
        return false;
    if (!lengths.isEmpty()) {
        // Eighteen digits stay below the 64-bit limit of about 9.2 * 10^18, so the conversion
        // cannot overflow.
        if (!isDecimal(lengths.front(), 18))
            return false;
        m_head.contentLength = lengths.front().toLongLong();
    }
    if (!codings.isEmpty()) {
        if (codings.front().toLower() != "chunked")
            return false;
        m_head.chunked = true;
    }
    return true;
}

void BrowserLoginReader::readBody()
{
    if (!m_head.chunked) {
        // With 10 bytes remaining and 4 pending, 4 are moved and 6 stay due. Bytes beyond the
        // announced length are discarded.
        const qsizetype n = qsizetype(std::min<qint64>(m_remaining, m_pending.size()));
        m_body.append(QByteArrayView(m_pending).first(n));
        m_remaining -= n;
        m_pending.remove(0, n);
        if (m_remaining == 0) {
            m_pending.clear();
            m_state = State::Done;
        }
        return;
    }
    // Each step either breaks to go on with the pending bytes or returns to wait for more; m_chunk
    // remembers the place between feeds. "3", "abc", "0" and an empty line, each ended by CRLF,
    // pass through Size, Data, DataEnd, Size and Last, leaving "abc" in the body.
    for (;;) {
        switch (m_chunk) {
        case Chunk::Size: {
            const qsizetype eol = m_pending.indexOf("\r\n");
            if (eol < 0) {
                // Eight digits and a CR still waiting for its LF make 9 bytes; anything longer
                // cannot become a valid size line.
                if (m_pending.size() > kMaxChunkSizeDigits + 1)
                    fail();
                return;
            }
            const QByteArrayView digits = QByteArrayView(m_pending).first(eol);
            // Chunk extensions such as "5;a=b" fail here, because the whole line must be
            // hexadecimal.
            const bool hex = !digits.isEmpty() && digits.size() <= kMaxChunkSizeDigits &&
                             std::all_of(digits.begin(), digits.end(), [](char c) {
                                 return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                             });
            if (!hex) {
                fail();
                return;
            }
            // "1A" gives 26; eight digits reach at most 4,294,967,295, which fits the 64-bit
            // conversion.
            m_remaining = digits.toByteArray().toLongLong(nullptr, 16);
            m_pending.remove(0, eol + 2);
            m_chunk = m_remaining == 0 ? Chunk::Last : Chunk::Data;
            break;
        }
        case Chunk::Data: {
            const qsizetype n = qsizetype(std::min<qint64>(m_remaining, m_pending.size()));
            m_body.append(QByteArrayView(m_pending).first(n));
            m_pending.remove(0, n);
            m_remaining -= n;
            if (m_remaining > 0)
                return;
            m_chunk = Chunk::DataEnd;
            break;
        }
        case Chunk::DataEnd:
        case Chunk::Last: {
            // Each chunk ends in CRLF; so does the last one, which carries no trailer fields.
            if (m_pending.size() < 2) {
                // A lone CR waits for its LF, while any other first byte fails without waiting for
                // a second.
                if (!m_pending.isEmpty() && m_pending.front() != '\r')
                    fail();
                return;
            }
            if (!m_pending.startsWith("\r\n")) {
                fail();
                return;
            }
            m_pending.remove(0, 2);
            if (m_chunk == Chunk::Last) {
                m_pending.clear();
                m_state = State::Done;
                return;
            }
            m_chunk = Chunk::Size;
            break;
        }
        }
    }
}

} // namespace velmora
