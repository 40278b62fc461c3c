#pragma once

// The loopback sign-in endpoint's reader of one HTTP/1.1 request, fed the connection's bytes as
// they arrive. It is strict and bounded: the request line and header fields take at most 8 KiB
// and 64 lines, lines end in CRLF only, folded lines and bad field names are refused, a body is
// framed by one decimal Content-Length or by "chunked" alone (never both), and chunk sizes are
// plain hex. Anything else makes the request invalid. Bytes after the request are ignored: a
// connection carries one request.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>
#include <utility>

namespace velmora {

struct BrowserLoginHead {
    QByteArray method;
    QByteArray target;
    // Field names lower-cased, values without surrounding blanks, in arrival order.
    QList<std::pair<QByteArray, QByteArray>> fields;
    std::optional<qint64> contentLength;
    bool chunked = false;

    // The value of a field given exactly once; none when it is missing or repeated.
    std::optional<QByteArray> single(QByteArrayView name) const;
};

class BrowserLoginReader {
public:
    static constexpr qsizetype kMaxHeadBytes = 8192;
    static constexpr int kMaxHeadLines = 64;

    enum class State { Head, Body, Done, Invalid };

    void feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // Whether the request line and header fields were read and are sound; a body found bad
    // later leaves this true.
    bool hasHead() const { return m_hasHead; }
    const BrowserLoginHead &head() const { return m_head; }
    // The body bytes decoded since the last call.
    QByteArray takeBody();

private:
    void readHead();
    bool parseHead(QByteArrayView head);
    void readBody();
    void fail();

    enum class Chunk { Size, Data, DataEnd, Last };

    State m_state = State::Head;
    BrowserLoginHead m_head;
    QByteArray m_pending; // received, not yet read
    QByteArray m_body;    // decoded, not yet taken
    qint64 m_remaining = 0;
    Chunk m_chunk = Chunk::Size;
    bool m_hasHead = false;
};

} // namespace velmora
