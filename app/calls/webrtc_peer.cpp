/*
 * Runs one call's peer connection: it exchanges offers, answers and ICE candidates through the
 * setup's callbacks, carries the camera and screen, and reports the connection state. Negotiation,
 * signals, statistics, sender changes and the final release go through one serial queue, so their
 * awaits never interleave; the connection's callbacks arrive outside it and read the same state.
 * Each offer has a revision, which its answer and both sides' candidates repeat, so late or
 * repeated signals can be told apart. Only the side that did not start the call accepts offers.
 * Steps look at the closed flag again after awaits, because closing sets it at once.
 */
#include "calls/webrtc_peer.h"

#include "calls/share_tuner.h"

#include "core/time/clock.h"

#include <QRegularExpression>
#include <algorithm>

namespace velmora {

namespace {

const QRegularExpression &ufragPattern()
{
    static const QRegularExpression pattern(QStringLiteral("a=ice-ufrag:(\\S+)"));
    return pattern;
}

// The whitespace on both sides makes this match the separate attribute of a candidate line: "...
// typ host ufrag Ab3d" gives "Ab3d".
const QRegularExpression &candidateUfragPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\sufrag\\s(\\S+)"));
    return pattern;
}

const QRegularExpression &lineBreaks()
{
    // The CRLF alternative has to stay first: with a lone CR ahead of it, each CRLF would count as
    // two breaks and leave an empty line between.
    static const QRegularExpression pattern(QStringLiteral("\\r\\n|\\n|\\r"));
    return pattern;
}

QStringList sdpLines(const QString &sdp)
{
    QStringList lines = sdp.split(lineBreaks());
    // A final line break leaves an empty last piece, which is no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Absent, null and non-text values all become none, while an empty text remains a value. Revisions
// are compared in this form.
std::optional<QString> textOrNone(const Json &value)
{
    if (value.is_string())
        return jsonText(value);
    return std::nullopt;
}

// Collects every fragment, as an SDP may repeat it per media section; duplicates are kept, which
// the callers tolerate.
QStringList ufragsOf(const QString &sdp)
{
    QStringList out;
    auto it = ufragPattern().globalMatch(sdp);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

std::optional<QString> candidateUfrag(const QString &line)
{
    const QRegularExpressionMatch m = candidateUfragPattern().match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// Drops the oldest entries once the list passes the cap, so a long gathering phase or a
// description that never comes cannot grow it without bound.
void pushCapped(std::deque<Json> &list, Json entry)
{
    list.push_back(std::move(entry));
    while (list.size() > std::size_t(WebRtcPeer::kMaxCandidates))
        list.pop_front();
}

// Kilobits per second, in the form of fmtp parameters. The maximum equals the b=AS:4000 line that
// rewriteScreenSdp inserts, so change the two together.
const char *const kScreenBitrates = "x-google-start-bitrate=1500;x-google-max-bitrate=4000";

} // namespace

// ---- pure SDP helpers ----------------------------------------------------------------------

std::optional<QString> WebRtcPeer::lastVideoMid(const QString &sdp)
{
    // With audio as mid 0, camera as 1 and screen as 2 the result is "2". This relies on the
    // caller adding the screen's transceiver after the local tracks. In a call with no camera the
    // only video section is the screen. A video section without a mid leaves the earlier value in
    // place.
    std::optional<QString> mid;
    bool inVideo = false;
    for (const QString &line : sdpLines(sdp)) {
        if (line.startsWith(QLatin1String("m=")))
            inVideo = line.startsWith(QLatin1String("m=video"));
        else if (inVideo && line.startsWith(QLatin1String("a=mid:")))
            mid = line.mid(6).trimmed();
    }
    return mid;
}

// Limits the bandwidth of the screen's section in a remote description before it is applied; the
// camera's section is untouched. Without a mid the text is returned as it came, otherwise each
// line ends in CRLF whatever it had before.
QString WebRtcPeer::rewriteScreenSdp(const QString &sdp, const std::optional<QString> &screenMid)
{
    if (!screenMid)
        return sdp;
    // Element 0 holds the session lines before the first "m=" and is never rewritten; each later
    // element starts with its own "m=" line.
    std::vector<QStringList> sections(1);
    for (const QString &line : sdpLines(sdp)) {
        if (line.startsWith(QLatin1String("m=")))
            sections.emplace_back();
        sections.back() << line;
    }
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) (VP8|VP9|H264|AV1)/"));
    // Compared as a whole line, so mid "1" does not also select the section of mid "10".
    const QString midLine = QStringLiteral("a=mid:") + *screenMid;
    for (std::size_t s = 1; s < sections.size(); ++s) {
        QStringList &lines = sections[s];
        if (!lines.contains(midLine))
            continue;
        // A section that already states a b=AS limit is left entirely alone, its fmtp lines
        // included.
        if (std::any_of(lines.begin(), lines.end(),
                        [](const QString &l) { return l.startsWith(QLatin1String("b=AS:")); }))
            continue;
        const auto c = std::find_if(lines.begin(), lines.end(),
                                    [](const QString &l) { return l.startsWith(QLatin1String("c=")); });
        // SDP places a bandwidth line after the connection line. With "m=" at 0 and "c=" at 1 the
        // insert goes to 2; without a "c=" line it goes to 1, directly below "m=".
        const qsizetype at = c == lines.end() ? 1 : (c - lines.begin()) + 1;
        lines.insert(std::min(at, lines.size()), QStringLiteral("b=AS:4000"));
        // The payload numbers are gathered first because the next loop inserts lines, which would
        // invalidate an iteration over the same list. Only the four listed codecs match, so
        // formats such as rtx get no bitrates.
        QStringList payloads;
        for (const QString &line : lines)
            if (const QRegularExpressionMatch m = rtpmap.match(line); m.hasMatch())
                payloads << m.captured(1);
        for (const QString &pt : payloads) {
            // The trailing space ends the payload number, so that 9 does not match the line of 96.
            const QString fmtp = QStringLiteral("a=fmtp:") + pt + QLatin1Char(' ');
            const auto existing = std::find_if(lines.begin(), lines.end(),
                                               [&fmtp](const QString &l) { return l.startsWith(fmtp); });
            if (existing != lines.end()) {
                *existing += QLatin1Char(';') + QLatin1String(kScreenBitrates);
                continue;
            }
            const QString map = QStringLiteral("a=rtpmap:") + pt + QLatin1Char(' ');
            const auto mapped = std::find_if(lines.begin(), lines.end(),
                                             [&map](const QString &l) { return l.startsWith(map); });
            // A codec with no fmtp line gets one right below its rtpmap. That line exists, since
            // the payload number was read from it.
            lines.insert((mapped - lines.begin()) + 1, fmtp + QLatin1String(kScreenBitrates));
        }
    }
    QString out;
    for (const QStringList &lines : sections)
        for (const QString &line : lines)
            out += line + QLatin1String("\r\n");
    return out;
}

// Reads the leading counter of a revision: "12-ab" gives 12. None, a text without digits and a
// dash at its start, and a number too large for 64 bits all give 0, which doHandleSignal takes as
// "order unknown".
qint64 WebRtcPeer::revisionGeneration(const std::optional<QString> &revision)
{
    if (!revision)
        return 0;
    static const QRegularExpression leading(QStringLiteral("^(\\d+)-"));
    const QRegularExpressionMatch m = leading.match(*revision);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = m.captured(1).toLongLong(&ok);
    return ok ? value : 0;
}

// ---- creation and the queue ------------------------------------------------------------------

WebRtcPeer::WebRtcPeer(Token, std::shared_ptr<PeerConnectionBackend> connection, CallPeerSetup setup,
                       Options options)
    : m_connection(std::move(connection)), m_setup(std::move(setup)),
      m_clock(options.clock ? *options.clock : Clock::system()), m_random(std::move(options.random))
{
    // The queue starts with a finished tail; otherwise the first step would wait forever.
    m_tail.resolve();
}

WebRtcPeer::~WebRtcPeer() = default;

// Has the same shape as the configuration create builds before a peer exists, so a key added in
// one place belongs in the other too.
Json WebRtcPeer::configuration(const std::vector<Json> &servers) const
{
    Json config = Json::object();
    config["iceServers"] = Json(servers);
    config["sdpSemantics"] = "unified-plan";
    return config;
}

// Builds the connection, adds the local tracks and, for the caller, the screen's transceiver, then
// installs the callbacks. If anything fails after the peer exists, the connection is closed before
// the error reaches the caller.
QCoro::Task<std::shared_ptr<WebRtcPeer>> WebRtcPeer::create(PeerConnectionFactory backends, CallPeerSetup setup,
                                                            Options options)
{
    Json config = Json::object();
    config["iceServers"] = Json(setup.iceServers);
    config["sdpSemantics"] = "unified-plan";
    std::shared_ptr<PeerConnectionBackend> connection = backends(std::move(config));
    // Kept aside because the setup is moved into the peer on the next line.
    const std::shared_ptr<MediaStream> local = setup.local;
    auto peer = std::make_shared<WebRtcPeer>(Token{}, std::move(connection), std::move(setup), std::move(options));
    std::exception_ptr failure;
    try {
        if (local) {
            for (const std::shared_ptr<MediaTrack> &track : local->tracks()) {
                std::shared_ptr<RtpSender> sender = peer->m_connection->addTrack(track, local);
                if (track->kind() == QLatin1String("video"))
                    peer->m_cameraSender = std::move(sender);
            }
        }
        // Added after the camera, so the screen's section is the last video section of the offer,
        // which is how lastVideoMid finds it on both sides. The other side adds none and takes the
        // transceiver that the offer creates.
        if (peer->m_setup.caller)
            peer->m_screenTransceiver = peer->m_connection->addVideoTransceiver(QStringLiteral("sendrecv"));
        peer->installCallbacks();
    } catch (...) {
        failure = std::current_exception();
    }
    // C++ does not allow co_await inside a catch block, so the error is carried out here. A second
    // error from closing is swallowed, so the first one is what the caller sees.
    if (failure) {
        try {
            co_await peer->close();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return peer;
}

CallPeerFactory WebRtcPeer::factory(PeerConnectionFactory backends, Options options)
{
    return [backends = std::move(backends),
            options = std::move(options)](CallPeerSetup setup) -> QCoro::Task<std::shared_ptr<CallPeer>> {
        // Copies, so that the factory can make more than one peer from the same captured values.
        PeerConnectionFactory made = backends;
        Options chosen = options;
        std::shared_ptr<WebRtcPeer> peer = co_await create(std::move(made), std::move(setup), std::move(chosen));
        co_return peer;
    };
}

// Runs the action after all steps queued before it and answers its result. A step must not await
// another enqueue: the inner one would wait for the outer to finish and neither would go on. That
// is why steps call doNegotiate, resendLocal and the like directly.
template <typename T> QCoro::Task<T> WebRtcPeer::enqueue(std::function<QCoro::Task<T>()> action)
{
    auto self = shared_from_this();
    // The place in the queue is taken before the first await, so steps run in the order of the
    // calls. With A running, B waits on A's result and C on B's.
    const SharedResult<> previous = m_tail;
    SharedResult<> mine;
    m_tail = mine;
    try {
        co_await previous;
    } catch (...) {
    }
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await action());
    } catch (...) {
        failure = std::current_exception();
    }
    // Resolved even when the action failed: the failure belongs to this call's awaiter, and the
    // next step has to run regardless.
    mine.resolve();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

// The same queue as enqueue, sharing m_tail, for actions without a result; the rule against
// awaiting it from within a step holds here too.
QCoro::Task<> WebRtcPeer::enqueueVoid(std::function<QCoro::Task<>()> action)
{
    auto self = shared_from_this();
    const SharedResult<> previous = m_tail;
    SharedResult<> mine;
    m_tail = mine;
    try {
        co_await previous;
    } catch (...) {
    }
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    mine.resolve();
    if (failure)
        std::rethrow_exception(failure);
}

qint64 WebRtcPeer::nowUs() const
{
    return m_clock.nowMs() * 1000;
}

// A backend that throws while reading counts as having no description, so callers need to handle
// only one case.
std::optional<SessionDescription> WebRtcPeer::readLocal() const
{
    try {
        return m_connection->localDescription();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SessionDescription> WebRtcPeer::readRemote() const
{
    try {
        return m_connection->remoteDescription();
    } catch (...) {
        return std::nullopt;
    }
}

// Answers a JSON null, not an empty object, when there is no local description; resendLocal tests
// for that.
Json WebRtcPeer::localDescriptionMap() const
{
    const std::optional<SessionDescription> local = readLocal();
    if (!local)
        return nullptr;
    return Json{{"type", local->type.toStdString()}, {"sdp", local->sdp.toStdString()}};
}

// ---- descriptions ------------------------------------------------------------------------------

QCoro::Task<> WebRtcPeer::applyLocal(SessionDescription description, std::optional<QString> revision)
{
    // The bookkeeping comes before setLocalDescription because candidates can arrive as soon as
    // that call starts gathering, and localCandidate needs the new revision and fragments to tag
    // them. Candidates sent so far belong to the previous description and are forgotten.
    auto self = shared_from_this();
    if (m_setup.caller && !m_screenMid)
        m_screenMid = lastVideoMid(description.sdp);
    m_localRevision = revision;
    m_sentLocal.clear();
    for (const QString &fragment : ufragsOf(description.sdp)) {
        // An empty text stands for "no revision" in the table; localCandidate turns it back into
        // none.
        const QString value = revision.value_or(QString());
        auto known = std::find_if(m_ufragRevisions.begin(), m_ufragRevisions.end(),
                                  [&fragment](const auto &entry) { return entry.first == fragment; });
        if (known != m_ufragRevisions.end())
            known->second = value;
        else
            m_ufragRevisions.emplace_back(fragment, value);
    }
    // Entries are in the order of first appearance, so the oldest fragments go first. An updated
    // entry keeps its place.
    while (m_ufragRevisions.size() > std::size_t(kMaxUfrags))
        m_ufragRevisions.erase(m_ufragRevisions.begin());
    co_await m_connection->setLocalDescription(std::move(description));
}

// Reads the description back from the connection instead of sending the text passed to applyLocal,
// so the other side gets what the connection holds at this moment.
QCoro::Task<> WebRtcPeer::sendDescription(std::optional<QString> revision)
{
    auto self = shared_from_this();
    Json signal = Json::object();
    signal["description"] = localDescriptionMap();
    if (revision)
        signal["revision"] = revision->toStdString();
    co_await m_setup.onSignal(std::move(signal));
}

QCoro::Task<> WebRtcPeer::negotiate(bool restart)
{
    return enqueueVoid([this, restart]() -> QCoro::Task<> { return doNegotiate(restart); });
}

// Makes and sends a new offer, or repeats the last signals when a restart comes too soon. Within
// the guard time after a restart, a second request only resends, which helps if the first offer
// was lost and avoids discarding an ICE exchange still under way.
QCoro::Task<> WebRtcPeer::doNegotiate(bool restart)
{
    auto self = shared_from_this();
    if (m_closed)
        co_return;
    const qint64 now = nowUs();
    const qint64 guard = kRestartGuard.count();
    if (restart && m_lastRestartUs && now - *m_lastRestartUs < guard) {
        co_await resendLocal();
        co_return;
    }
    // A restart while an offer is unanswered: a recent offer is repeated, an older one is rolled
    // back so that a fresh one with new ICE credentials can replace it.
    if (restart && m_connection->signalingState() == QLatin1String("have-local-offer")) {
        if (m_lastOfferUs && now - *m_lastOfferUs < guard) {
            co_await resendLocal();
            co_return;
        }
        SessionDescription rollback{QStringLiteral("rollback"), {}};
        co_await m_connection->setLocalDescription(std::move(rollback));
    }
    ++m_offerCounter;
    // The counter lets the other side order offers, and the random part keeps two offers with the
    // same counter apart.
    const QString revision = QString::number(m_offerCounter) + QLatin1Char('-') + randomHex(16, m_random);
    SessionDescription offer = co_await m_connection->createOffer(restart);
    // Set after createOffer has succeeded, so a failed attempt does not start the guard time and
    // make the next request a mere resend.
    m_lastOfferUs = now;
    if (restart)
        m_lastRestartUs = now;
    co_await applyLocal(std::move(offer), revision);
    co_await sendDescription(revision);
}

// Repeats the current description and then the candidates already sent for it, under the same
// revision, so that a receiver which has them can recognise the repeat. Does nothing before the
// first local description.
QCoro::Task<> WebRtcPeer::resendLocal()
{
    auto self = shared_from_this();
    const Json description = localDescriptionMap();
    if (description.is_null() || m_closed)
        co_return;
    Json signal = Json::object();
    signal["description"] = description;
    if (m_localRevision)
        signal["revision"] = m_localRevision->toStdString();
    const std::optional<QString> revision = m_localRevision;
    co_await m_setup.onSignal(std::move(signal));
    // Sending can suspend, and by then the peer may be closed or have another local revision,
    // whose candidates must not follow this description.
    if (m_closed || m_localRevision != revision)
        co_return;
    // Iterates over a copy, since localCandidate runs outside the queue and may append to
    // m_sentLocal during the awaits below.
    const std::deque<Json> sent = m_sentLocal;
    for (const Json &candidate : sent) {
        Json copy = candidate;
        co_await m_setup.onSignal(std::move(copy));
    }
}

QCoro::Task<> WebRtcPeer::handleSignal(Json signal)
{
    return enqueueVoid([this, signal = std::move(signal)]() -> QCoro::Task<> { return doHandleSignal(signal); });
}

// Handles a description or a single candidate. A description passes the checks for stale and
// repeated ones, is applied, releases the candidates that waited for it and, if it is an offer, is
// answered. A candidate is added at once or kept for a later description.
QCoro::Task<> WebRtcPeer::doHandleSignal(Json signal)
{
    auto self = shared_from_this();
    if (m_closed)
        co_return;
    const Json &description = jsonField(signal, "description");
    if (description.is_object()) {
        const QString type = jsonText(jsonField(description, "type"));
        const std::optional<QString> revision = textOrNone(jsonField(signal, "revision"));
        if (type == QLatin1String("answer")) {
            // An answer to an earlier offer is dropped, and so is a second copy of one already
            // applied. An answer without a revision passes both checks and depends on the
            // signaling state alone.
            if (revision && revision != m_localRevision)
                co_return;
            if (revision && revision == m_answeredRevision)
                co_return;
            if (m_connection->signalingState() != QLatin1String("have-local-offer"))
                co_return;
        } else {
            if (m_setup.caller)
                co_return;
            // After offer "3-…" an offer "2-…" is ignored, while another "3-…" goes on to the
            // repeat check below. An offer without a readable counter is accepted and resets the
            // remembered value to 0.
            const qint64 generation = revisionGeneration(revision);
            if (generation > 0 && generation < m_remoteGeneration)
                co_return;
            m_remoteGeneration = generation;
            const std::optional<SessionDescription> local = readLocal();
            // The same offer again means that the answer may not have arrived: the answer and its
            // candidates are repeated and the connection stays as it is.
            if (revision && revision == m_remoteRevision && local && local->type == QLatin1String("answer")) {
                co_await resendLocal();
                co_return;
            }
            if (m_connection->signalingState() == QLatin1String("have-local-offer")) {
                SessionDescription rollback{QStringLiteral("rollback"), {}};
                co_await m_connection->setLocalDescription(std::move(rollback));
            }
        }
        const QString sdp = jsonText(jsonField(description, "sdp"));
        // Taken from the first offer that has a video mid and then kept, so the screen's section
        // stays the same through later negotiations.
        if (type == QLatin1String("offer") && !m_screenMid)
            m_screenMid = lastVideoMid(sdp);
        SessionDescription remote{type, rewriteScreenSdp(sdp, m_screenMid)};
        co_await m_connection->setRemoteDescription(std::move(remote));
        if (m_closed)
            co_return;
        // The answering side finds the transceiver that the offer created and opens it both ways.
        // This has to precede createAnswer, as the answer states the direction, and without it
        // this side could not send its own screen.
        if (type == QLatin1String("offer") && !m_screenTransceiver && m_screenMid) {
            for (const std::shared_ptr<RtpTransceiver> &t : m_connection->transceivers())
                if (t->mid() == m_screenMid)
                    m_screenTransceiver = t;
            if (m_screenTransceiver)
                m_screenTransceiver->setDirection(QStringLiteral("sendrecv"));
        }
        // Recorded only once the connection has accepted the description; after a failure, a
        // repeat of it is processed anew.
        if (type == QLatin1String("answer"))
            m_answeredRevision = revision;
        m_remoteRevision = revision;
        // Taken out of the member first, as the awaits below let other code run. Candidates tagged
        // with a different revision are discarded here, untagged ones are tried.
        std::deque<Json> pending = std::exchange(m_pendingRemote, {});
        for (Json &candidate : pending) {
            const std::optional<QString> tagged = textOrNone(jsonField(candidate, "revision"));
            if (!jsonField(candidate, "revision").is_null() && tagged != m_remoteRevision)
                continue;
            co_await addRemoteCandidate(std::move(candidate));
            if (m_closed)
                co_return;
        }
        if (type == QLatin1String("offer")) {
            SessionDescription answer = co_await m_connection->createAnswer();
            // The answer carries the offer's revision, which the caller compares with its own
            // local revision.
            co_await applyLocal(std::move(answer), revision);
            co_await sendDescription(revision);
        }
        co_return;
    }
    if (jsonField(signal, "candidate").is_object()) {
        const Json &tag = jsonField(signal, "revision");
        // Adding a candidate needs a remote description, and a tagged one needs the description of
        // its own revision. A candidate that overtakes its offer therefore waits in
        // m_pendingRemote.
        if (readRemote() && (tag.is_null() || textOrNone(tag) == m_remoteRevision)) {
            co_await addRemoteCandidate(std::move(signal));
            co_return;
        }
        pushCapped(m_pendingRemote, std::move(signal));
    }
}

QCoro::Task<> WebRtcPeer::addRemoteCandidate(Json signal)
{
    auto self = shared_from_this();
    const Json &inner = jsonField(signal, "candidate");
    const QString line = jsonText(jsonField(inner, "candidate"));
    const std::optional<QString> fragment = candidateUfrag(line);
    const std::optional<SessionDescription> remote = readRemote();
    const QStringList known = remote ? ufragsOf(remote->sdp) : QStringList();
    // A fragment missing from the remote SDP marks a candidate of another ICE generation, which is
    // skipped. If either side names no fragment, the candidate goes through.
    if (fragment && !known.isEmpty() && !known.contains(*fragment))
        co_return;
    const Json &mid = jsonField(inner, "sdpMid");
    if (!mid.is_string() && !mid.is_null())
        throw std::invalid_argument("sdpMid must be a text or null");
    const Json &index = jsonField(inner, "sdpMLineIndex");
    const std::optional<QString> sdpMid = textOrNone(mid);
    const std::optional<int> sdpIndex =
        index.is_number_integer() ? std::optional<int>(int(jsonInt(index))) : std::nullopt;
    co_await m_connection->addIceCandidate(line, sdpMid, sdpIndex);
}

// ---- connection callbacks ------------------------------------------------------------------------

void WebRtcPeer::installCallbacks()
{
    // Weak, because the peer owns the connection and the connection holds these callbacks; strong
    // references would keep both alive forever.
    std::weak_ptr<WebRtcPeer> weak = weak_from_this();
    PeerConnectionBackend::Callbacks callbacks;
    callbacks.onTrack = [weak](std::shared_ptr<RtpTransceiver> transceiver, std::shared_ptr<MediaTrack> track,
                               std::vector<std::shared_ptr<MediaStream>> streams) {
        if (auto self = weak.lock())
            self->onTrack(std::move(transceiver), std::move(track), std::move(streams));
    };
    callbacks.onIceCandidate = [weak](Json candidate) {
        if (auto self = weak.lock())
            self->localCandidate(candidate);
    };
    callbacks.onConnectionState = [weak](QString state) {
        auto self = weak.lock();
        if (!self)
            return;
        if (state == QLatin1String("connected") || state == QLatin1String("failed") ||
            state == QLatin1String("disconnected"))
            self->report(state);
    };
    // "completed" is passed on as "connected". As both state callbacks report, the receiver can
    // get the same state twice.
    callbacks.onIceConnectionState = [weak](QString state) {
        auto self = weak.lock();
        if (!self)
            return;
        if (state == QLatin1String("connected") || state == QLatin1String("completed"))
            self->report(QStringLiteral("connected"));
        else if (state == QLatin1String("failed") || state == QLatin1String("disconnected"))
            self->report(state);
    };
    m_connection->setCallbacks(std::move(callbacks));
}

void WebRtcPeer::report(const QString &state)
{
    if (!m_closed && m_setup.onState)
        m_setup.onState(state);
}

// Sends a local candidate under the revision of the description it was gathered for, found through
// its ICE fragment. A candidate of an earlier description is dropped; one whose fragment is absent
// or unknown counts as belonging to the current one.
void WebRtcPeer::localCandidate(const Json &candidate)
{
    if (m_closed)
        return;
    const Json &lineValue = jsonField(candidate, "candidate");
    if (!lineValue.is_string())
        return;
    const QString line = jsonText(lineValue);
    std::optional<QString> revision = m_localRevision;
    if (const std::optional<QString> fragment = candidateUfrag(line)) {
        const auto known = std::find_if(m_ufragRevisions.begin(), m_ufragRevisions.end(),
                                        [&fragment](const auto &entry) { return entry.first == *fragment; });
        if (known != m_ufragRevisions.end())
            revision = known->second.isEmpty() ? std::nullopt : std::optional<QString>(known->second);
    }
    if (revision != m_localRevision)
        return;
    Json inner = Json::object();
    inner["candidate"] = lineValue;
    inner["sdpMid"] = jsonField(candidate, "sdpMid");
    inner["sdpMLineIndex"] = jsonField(candidate, "sdpMLineIndex");
    Json signal = Json::object();
    signal["candidate"] = std::move(inner);
    if (revision)
        signal["revision"] = revision->toStdString();
    // Stored before sending, so that resendLocal can repeat it even if this send fails.
    pushCapped(m_sentLocal, signal);
    std::weak_ptr<WebRtcPeer> weak = weak_from_this();
    // The values come in as parameters, which the coroutine's frame keeps; captures would die with
    // the temporary lambda at the end of this statement. A failed send is reported only while its
    // revision is still the current one.
    [](std::weak_ptr<WebRtcPeer> weak, QCoro::Task<> sending, std::optional<QString> revision) -> QCoro::Task<> {
        try {
            co_await std::move(sending);
        } catch (...) {
            auto self = weak.lock();
            if (self && !self->m_closed && self->m_localRevision == revision)
                self->report(QStringLiteral("error"));
        }
    }(weak, m_setup.onSignal(std::move(signal)), revision);
}

void WebRtcPeer::onTrack(std::shared_ptr<RtpTransceiver> transceiver, std::shared_ptr<MediaTrack> track,
                         std::vector<std::shared_ptr<MediaStream>> streams)
{
    if (m_closed)
        return;
    // The screen is told apart by its section's mid. Its adoption is queued because a track can
    // arrive while a queued step is still applying the description.
    if (transceiver && m_screenMid && transceiver->mid() == m_screenMid) {
        (void)enqueueVoid([this, track]() -> QCoro::Task<> { return adoptRemoteScreen(track); });
        return;
    }
    // The connection's stream gains its tracks one by one but stays the same object, and the
    // views attach to a stream's video track when the stream changes: each arrival is handed
    // on as a new stream of the tracks so far.
    if (!streams.empty() && streams.front() && m_setup.onRemote)
        m_setup.onRemote(std::make_shared<TrackStream>(streams.front()->id(), streams.front()->tracks()));
}

// Only the first remote screen track is handed on; further ones are ignored while m_remoteScreen
// is set. An exception from the callback ends here and the stream stays adopted, to be disposed on
// close.
QCoro::Task<> WebRtcPeer::adoptRemoteScreen(std::shared_ptr<MediaTrack> track)
{
    auto self = shared_from_this();
    if (m_closed || m_remoteScreen)
        co_return;
    try {
        auto stream = std::make_shared<TrackStream>(QStringLiteral("screen-") + randomHex(16, m_random));
        stream->addTrack(std::move(track));
        m_remoteScreen = stream;
        if (!m_closed && m_setup.onScreen)
            m_setup.onScreen(stream);
    } catch (...) {
    }
}

// ---- probe, configuration, senders ----------------------------------------------------------------

void WebRtcPeer::resetMediaProbe()
{
    m_lastSample.reset();
    m_lastRestartUs.reset();
}

// Tells whether anything was received since the previous call, by comparing counters. The first
// call after a reset or a lost connection has nothing to compare with and answers false.
QCoro::Task<bool> WebRtcPeer::mediaFlowing()
{
    return enqueue<bool>([this]() -> QCoro::Task<bool> {
        auto self = shared_from_this();
        if (m_closed)
            co_return false;
        if (m_connection->connectionState() != QLatin1String("connected")) {
            m_lastSample.reset();
            co_return false;
        }
        const std::vector<StatsReport> reports = co_await m_connection->stats();
        QStringList selected;
        for (const StatsReport &r : reports)
            if (r.type == QLatin1String("transport"))
                if (const Json &id = jsonField(r.values, "selectedCandidatePairId"); id.is_string())
                    selected << jsonText(id);
        // Keyed by report and counter, such as "T1:bytesReceived". If that goes from 1000 to 1500
        // the answer is true. A counter that is new, unchanged or lower proves nothing.
        QMap<QString, double> sample;
        const auto record = [&sample](const StatsReport &r, const char *name) {
            if (const Json &v = jsonField(r.values, name); v.is_number())
                sample.insert(r.id + QLatin1Char(':') + QLatin1String(name), v.get<double>());
        };
        for (const StatsReport &r : reports) {
            if (r.type == QLatin1String("inbound-rtp") && jsonField(r.values, "isRemote") != Json(true)) {
                record(r, "bytesReceived");
                record(r, "packetsReceived");
            } else if (r.type == QLatin1String("candidate-pair") &&
                       jsonField(r.values, "state") == Json("succeeded") &&
                       (selected.contains(r.id) || jsonField(r.values, "selected") == Json(true) ||
                        jsonField(r.values, "nominated") == Json(true))) {
                record(r, "bytesReceived");
                record(r, "responsesReceived");
            }
        }
        const std::optional<QMap<QString, double>> previous = std::exchange(m_lastSample, sample);
        if (!previous)
            co_return false;
        for (auto it = sample.cbegin(); it != sample.cend(); ++it)
            if (previous->contains(it.key()) && previous->value(it.key()) < it.value())
                co_return true;
        co_return false;
    });
}

QCoro::Task<> WebRtcPeer::setIceServers(std::vector<Json> servers)
{
    return enqueueVoid([this, servers = std::move(servers)]() -> QCoro::Task<> {
        if (!m_closed)
            m_connection->setConfiguration(configuration(servers));
        co_return;
    });
}

// Answers false when there is nothing to put the track on: the peer is closed, or the screen's
// section is not negotiated yet or has no sender. Replacing the track needs no new offer.
QCoro::Task<bool> WebRtcPeer::setScreenTrack(std::shared_ptr<MediaTrack> track)
{
    return enqueue<bool>([this, track]() -> QCoro::Task<bool> {
        auto self = shared_from_this();
        if (m_closed || !m_screenTransceiver)
            co_return false;
        // A connection that cannot send on the section the other side made has no sender there.
        const std::shared_ptr<RtpSender> sender = m_screenTransceiver->sender();
        if (!sender)
            co_return false;
        co_await sender->replaceTrack(track);
        co_return true;
    });
}

std::shared_ptr<RtpSender> WebRtcPeer::screenSender() const
{
    if (m_closed || !m_screenTransceiver)
        return nullptr;
    return m_screenTransceiver->sender();
}

// Creates the tuner on first use and hands it each target; none pauses it.
void WebRtcPeer::applyShareEncoding(std::optional<ShareEncoding> encoding)
{
    if (m_closed)
        return;
    if (!m_tuner) {
        std::weak_ptr<WebRtcPeer> weak = weak_from_this();
        ShareTuner::Options options;
        options.clock = &m_clock;
        // Each tuning step goes through the peer's queue, so its parameter writes do not overlap a
        // negotiation or a track change. The weak reference avoids a cycle, as the peer owns the
        // tuner; once the peer is gone, the step is skipped.
        options.guard = [weak](std::function<QCoro::Task<>()> tuningStep) -> QCoro::Task<> {
            auto peer = weak.lock();
            if (!peer)
                co_return;
            co_await peer->enqueueVoid(std::move(tuningStep));
        };
        m_tuner = ShareTuner::create(
            [weak]() -> std::shared_ptr<RtpSender> {
                auto peer = weak.lock();
                return peer ? peer->screenSender() : nullptr;
            },
            std::move(options));
    }
    m_tuner->apply(encoding);
}

// Switches the camera through the active flag of its encodings, leaving track and negotiation as
// they are. Nothing is written when there are no encodings or all of them already have the wanted
// state.
QCoro::Task<> WebRtcPeer::setCameraSending(bool on)
{
    return enqueueVoid([this, on]() -> QCoro::Task<> {
        auto self = shared_from_this();
        if (m_closed || !m_cameraSender)
            co_return;
        Json parameters = m_cameraSender->parameters();
        Json &encodings = parameters["encodings"];
        if (!encodings.is_array() || encodings.empty())
            co_return;
        if (std::all_of(encodings.begin(), encodings.end(),
                        [on](const Json &e) { return jsonField(e, "active") == Json(on); }))
            co_return;
        // Parameters that were just read can hold zeros which would be taken as set values when
        // written back.
        normalizeEncodings(encodings);
        for (Json &encoding : encodings)
            encoding["active"] = on;
        co_await m_cameraSender->setParameters(std::move(parameters));
    });
}

// ---- close --------------------------------------------------------------------------------------------

QCoro::Task<> WebRtcPeer::close()
{
    auto self = shared_from_this();
    if (!m_closing) {
        m_closed = true;
        if (m_tuner)
            m_tuner->stop();
        m_connection->setCallbacks({});
        m_pendingRemote.clear();
        m_sentLocal.clear();
        SharedResult<> closing;
        m_closing = closing;
        // Runs apart from the caller, so the release does not depend on who awaits it. The peer is
        // passed as a parameter and lives in the coroutine's frame, which keeps the raw pointer
        // below valid until the release is over.
        [](std::shared_ptr<WebRtcPeer> peer, SharedResult<> done) -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                WebRtcPeer *raw = peer.get();
                std::function<QCoro::Task<>()> release = [raw]() -> QCoro::Task<> {
                    if (std::shared_ptr<MediaStream> screen = std::exchange(raw->m_remoteScreen, nullptr)) {
                        try {
                            screen->dispose();
                        } catch (...) {
                        }
                    }
                    co_await raw->m_connection->close();
                    co_await raw->m_connection->dispose();
                };
                co_await peer->enqueueVoid(std::move(release));
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                done.fail(failure);
            else
                done.resolve();
        }(self, closing);
    }
    const SharedResult<> closing = *m_closing;
    co_await closing;
}

} // namespace velmora
