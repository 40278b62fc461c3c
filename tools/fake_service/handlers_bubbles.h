#pragma once

// What the message bubbles ask of the service beyond attachment links (the 410 of an expired
// link and a dropped connection are FakeAttachments::expireLinks and faults().dropAnswers):
// a tiny video file, and red-packet details until the wallet has its own handlers.

#include <QByteArray>
#include <QObject>
#include <map>

#include "core/json/json.h"

namespace velmora::fake {

class FakeService;

// A valid, track-less MP4 (ftyp, moov with a movie header of the given length, empty mdat).
QByteArray tinyMp4(int seconds = 3);

// Red-packet details by packet id; an unknown id answers "PACKET_NOT_FOUND".
class FakePackets : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void put(qint64 id, Json detail) { m_details[id] = std::move(detail); }
    int requests() const { return m_requests; }
    const Json *detail(qint64 id)
    {
        ++m_requests;
        const auto it = m_details.find(id);
        return it == m_details.end() ? nullptr : &it->second;
    }

private:
    std::map<qint64, Json> m_details;
    int m_requests = 0;
};

void registerBubbleHandlers(FakeService &service);
FakePackets &fakePackets(FakeService &service);

} // namespace velmora::fake
