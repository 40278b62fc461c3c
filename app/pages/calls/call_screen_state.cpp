/*
 * Turns the call state, the room directory, the session and the contacts into the values a call
 * screen binds to, and passes its button presses to the call controller. The watches made in
 * start() feed rebuild(), which looks up the room, ends the full view when nothing is shared,
 * refills the tile model and emits changed(). The getters compute their answer from the stored
 * members when read, so changed() has to follow an update of those members. Sharing runs in steps:
 * toggleScreenShare() asks the view for a source, sourcePicked() takes the answer, and
 * startShare() does the asynchronous part.
 */
#include "pages/calls/call_screen_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "calls/livekit_conference.h"
#include "core/api/call_unavailable.h"
#include "desktop/mobile_bridges.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "state/directory.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

QVariant ConferenceTilesModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end gives an empty QVariant instead of a read outside the
    // vector; with three rows, row 3 is already refused.
    if (!index.isValid() || index.row() >= int(rows().size()))
        return {};
    const ConferenceTileRow &r = rows()[size_t(index.row())];
    switch (role) {
    case NameRole:
        return r.name;
    case SeedRole:
        // QML numbers are doubles, so the 64-bit seed is handed over as one. Whole numbers stay
        // exact up to 2^53.
        return double(r.seed);
    case AvatarRole:
        return r.avatar;
    case VideoRole:
        return QVariant::fromValue(r.video);
    case SpeakingRole:
        return r.speaking;
    case MutedRole:
        return r.muted;
    case MirrorRole:
        return r.mirror;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConferenceTilesModel::roleNames() const
{
    // Delegates bind to these names, so a rename here has to be made there too. `id` and
    // `identity` have no role and can't be read from a delegate.
    return {{NameRole, "name"},         {SeedRole, "seed"},   {AvatarRole, "avatarUrl"}, {VideoRole, "video"},
            {SpeakingRole, "speaking"}, {MutedRole, "muted"}, {MirrorRole, "mirror"}};
}

// The tile model exists before start() registers the watches, because rebuild() writes to it.
CallScreenState::CallScreenState(QObject *parent) : ScreenState(parent), m_tiles(new ConferenceTilesModel(this))
{
    start();
}

CallScreenState::CallScreenState(ProviderContainer &container, QObject *parent)
    : ScreenState(container, parent), m_tiles(new ConferenceTilesModel(this))
{
    start();
}

CallScreenState::~CallScreenState() = default;

void CallScreenState::start()
{
    watch(callControllerProvider, [this](const std::shared_ptr<CallController> &controller) {
        // Only the presence is kept. The methods that act on the controller read it from the
        // provider again when they run.
        m_hasController = bool(controller);
        rebuild();
    });
    watch(callStateProvider, [this](const CallState &state) { setCallState(state); });
    // The value is ignored because rebuild() reads the directory itself; a new call state needs
    // the same lookup.
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &) { rebuild(); });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        // Both the async value and the session inside it can be empty. Either case gives id 0 and
        // no avatar, so a previous user's data does not linger.
        m_userId = session && *session ? (*session)->user.id : 0;
        m_userAvatar = session && *session ? (*session)->user.avatar : QString();
        rebuild();
    });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        const ContactsState *contacts = value.valueOrNull();
        m_contacts = contacts ? contacts->contacts : QList<Contact>();
        // Contacts only supply names in a group call, so other screens skip the rebuild. The list
        // is stored all the same and serves the next one.
        if (group() && live())
            rebuild();
    });
    // The name on the user's own tile is stored in its row in the language of the moment, so a new
    // locale needs the rows built again, not just the signal.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &CallScreenState::rebuild);
}

void CallScreenState::setCallState(const CallState &state)
{
    m_state = state;
    rebuild();
}

void CallScreenState::rebuild()
{
    // Cleared first, so that a call whose room is not in the directory shows an empty title and
    // not that of the room before it.
    m_roomTitle.clear();
    m_roomAvatar.clear();
    m_roomPeer.reset();
    if (m_state.call) {
        // Held in a local because `rooms` points into this value.
        const AsyncValue<RoomDirectory> directory = read(directoryProvider);
        if (const RoomDirectory *rooms = directory.valueOrNull())
            for (const Room &room : rooms->rooms)
                if (room.id == m_state.call->roomId) {
                    m_roomTitle = room.title;
                    m_roomAvatar = room.avatar;
                    m_roomPeer = room.peerId;
                    break;
                }
    }
    // Leaves the full view without another build when nothing is shared any more.
    const bool shared = group() ? bool(m_state.screenPeer()) : bool(m_state.remoteScreen);
    // If the flag stayed set, the next share would open filling the window at once.
    if (!live() || !shared)
        m_full = false;
    // Comes before the signal, because sharedStream() looks its stream up in the map that this
    // call refreshes.
    rebuildTiles();
    emit changed();
}

MediaStreamRef CallScreenState::trackStream(const std::shared_ptr<MediaTrack> &track)
{
    if (!track)
        return {};
    // For a track not seen before, operator[] inserts an empty entry, which is then filled through
    // the reference.
    std::shared_ptr<MediaStream> &stream = m_trackStreams[track.get()];
    if (!stream)
        stream = std::make_shared<TrackStream>(QStringLiteral("tile"), std::vector<std::shared_ptr<MediaTrack>>{track});
    return MediaStreamRef(stream);
}

// Builds the rows anew on each pass, the user first and then the peers in the order of the call
// state. Without a live group call the rows stay empty and the grid is cleared.
void CallScreenState::rebuildTiles()
{
    std::vector<ConferenceTileRow> rows;
    // Collects the streams that this pass still needs. A track seen again keeps its stream object,
    // and one that is gone drops out when the map is replaced at the end.
    QHash<const MediaTrack *, std::shared_ptr<MediaStream>> used;
    const auto keep = [&](const std::shared_ptr<MediaTrack> &track) {
        MediaStreamRef ref = trackStream(track);
        if (track)
            used.insert(track.get(), ref.stream);
        return ref;
    };
    if (group() && live()) {
        const bool chinese = appShowsChinese();
        ConferenceTileRow me;
        // Can't meet a peer's id, since those are never negative.
        me.id = -1;
        me.name = localizedPick(chinese, "我", "Me");
        me.seed = m_userId;
        me.avatar = m_userAvatar;
        // With the camera off, or before there is a conference, the tile has no video. A null
        // track gives an empty ref as well and is not cached.
        if (m_state.camera && m_state.conference)
            me.video = keep(m_state.conference->localCameraTrack());
        me.muted = !m_state.mic;
        me.mirror = true;
        rows.push_back(me);
        QSet<qint64> keys{-1};
        for (const std::shared_ptr<ConferenceView> &peer : m_state.peers) {
            if (!peer)
                continue;
            ConferenceTileRow row;
            // A 64-bit key: two identities never share a row.
            std::uint64_t h = 14695981039346656037ull;
            // This is 64-bit FNV-1a: xor a byte, then multiply, with unsigned wrap-around. The
            // cast matters because plain char may be signed, and a byte such as 0xC3 would then
            // flip the upper bits of the hash too.
            for (const char byte : peer->identity.toUtf8()) {
                h ^= std::uint8_t(byte);
                h *= 1099511628211ull;
            }
            // The mask clears the top two bits. The id lies between 0 and 2^62 - 1, so it is not
            // negative and leaves room to count up below.
            row.id = qint64(h & 0x3fffffffffffffffull);
            // Handles equal hashes and an identity listed twice: if 500 is taken, the second peer
            // gets 501. The earlier peer in the list keeps the plain hash.
            while (keys.contains(row.id))
                ++row.id;
            keys.insert(row.id);
            row.identity = peer->identity;
            row.name = call_screen::nameOf(peer->identity, m_state.members, m_contacts);
            row.seed = call_screen::seedOf(peer->identity, m_state.members);
            row.video = keep(peer->camera);
            row.speaking = peer->speaking;
            row.muted = peer->muted;
            rows.push_back(row);
        }
    }
    // The shared screen of a group call is drawn from its track too.
    if (const std::shared_ptr<ConferenceView> sharer = m_state.screenPeer(); group() && sharer)
        (void)keep(sharer->screen);
    // Has to wait until the sharer's screen track is in `used`; otherwise sharedStream() would
    // find no entry for it.
    m_trackStreams = std::move(used);
    m_tiles->setRows(std::move(rows));
}

// Until the call is live the answer is Header, whatever is shared. After that a group goes by its
// sharing peer and a one-to-one call by the remote screen, while m_full only picks the variant. A
// live one-to-one video call without a shared screen is still Header; remoteFull() tells whether
// the remote picture fills the window.
CallScreenState::Main CallScreenState::main() const
{
    if (!live())
        return Header;
    if (group()) {
        if (!m_state.screenPeer())
            return Grid;
        return m_full ? GroupSharedFull : GroupShared;
    }
    if (m_state.remoteScreen)
        return m_full ? SharedFull : Shared;
    return Header;
}

// The remote camera gives way to a shared screen. local() and headerAvatar() build on this answer.
bool CallScreenState::remoteFull() const
{
    return !group() && video() && m_state.remote && live() && !m_state.remoteScreen;
}

// While a one-to-one video call is not yet live, the own camera is a Preview; once the remote
// picture fills the window it becomes a Picture. A live shared screen hides it, and a group shows
// it as a tile instead.
CallScreenState::Local CallScreenState::local() const
{
    if (group() || !video() || !m_state.local || (live() && m_state.remoteScreen))
        return NoLocal;
    return remoteFull() ? Picture : Preview;
}

MediaStreamRef CallScreenState::localStream() const
{
    return MediaStreamRef(m_state.local ? m_state.local->stream() : nullptr);
}

// For a group this only looks up what rebuildTiles() stored and creates nothing, so a track that
// no rebuild has seen gives an empty ref.
MediaStreamRef CallScreenState::sharedStream() const
{
    if (group()) {
        const std::shared_ptr<ConferenceView> sharer = m_state.screenPeer();
        if (!sharer || !sharer->screen)
            return {};
        const auto it = m_trackStreams.constFind(sharer->screen.get());
        return it == m_trackStreams.cend() ? MediaStreamRef() : MediaStreamRef(*it);
    }
    return MediaStreamRef(m_state.remoteScreen);
}

QString CallScreenState::sharerName() const
{
    if (group()) {
        const std::shared_ptr<ConferenceView> sharer = m_state.screenPeer();
        return sharer ? call_screen::nameOf(sharer->identity, m_state.members, m_contacts) : QString();
    }
    // In a one-to-one call the shared screen is the other side's, so the room title serves as the
    // name.
    return m_roomTitle;
}

// The key changes with the sharer and with the mode. For the identity "42" it is "42" when
// embedded and "full-42" when filling the window; a one-to-one call gives "embedded" or "full".
QString CallScreenState::sharedKey() const
{
    const QString prefix = m_full ? QStringLiteral("full") : QString();
    if (group()) {
        const std::shared_ptr<ConferenceView> sharer = m_state.screenPeer();
        const QString identity = sharer ? sharer->identity : QString();
        return m_full ? prefix + QLatin1Char('-') + identity : identity;
    }
    return m_full ? prefix : QStringLiteral("embedded");
}

QString CallScreenState::title() const
{
    return m_roomTitle;
}

QString CallScreenState::avatar() const
{
    return m_roomAvatar;
}

// A group is seeded by its room id and a one-to-one call by the other person's id, for which
// peerIdOf() gets the room's peer and the user's own id.
double CallScreenState::avatarSeed() const
{
    if (!m_state.call)
        return 0;
    if (m_state.call->group)
        return double(m_state.call->roomId);
    return double(call_screen::peerIdOf(*m_state.call, m_roomPeer, m_userId));
}

QString CallScreenState::statusText() const
{
    return call_screen::statusText(m_state, appShowsChinese());
}

double CallScreenState::clockStartedAt() const
{
    // 0 stands for a call that is not connected or has no start time yet.
    return m_state.phase == CallPhase::connected && m_state.startedAt ? double(*m_state.startedAt) : 0;
}

QString CallScreenState::memberCountText() const
{
    // An empty member list gives no text, so a count of zero is not shown.
    if (!group() || m_state.members.isEmpty())
        return {};
    return call_screen::memberCountText(int(m_state.members.size()), appShowsChinese());
}

QList<CallControlValue> CallScreenState::controls() const
{
    // Without a call or a controller the list is empty, and so are toggles() and finals(), which
    // split it.
    return present() ? call_screen::controlsOf(m_state, appShowsChinese()) : QList<CallControlValue>();
}

namespace {

// Both filters below use this one test, so a control lands in exactly one of the two rows and
// keeps its place in the order.
bool isFinal(const CallControlValue &c)
{
    return c.kind == CallControlValue::Decline || c.kind == CallControlValue::Answer || c.kind == CallControlValue::End;
}

} // namespace

QList<CallControlValue> CallScreenState::toggles() const
{
    QList<CallControlValue> out;
    for (const CallControlValue &c : controls())
        if (!isFinal(c))
            out.append(c);
    return out;
}

QList<CallControlValue> CallScreenState::finals() const
{
    QList<CallControlValue> out;
    for (const CallControlValue &c : controls())
        if (isFinal(c))
            out.append(c);
    return out;
}

QList<QRectF> CallScreenState::gridCells(int tiles, double width, double height) const
{
    return call_screen::conferenceGridLayout(tiles, width, height).cells;
}

double CallScreenState::gridHeight(int tiles, double width, double height) const
{
    return call_screen::conferenceGridLayout(tiles, width, height).height;
}

void CallScreenState::setFull(bool value)
{
    // An unchanged value emits nothing, which keeps a view that writes the property back from
    // looping.
    if (value == m_full || !mounted())
        return;
    m_full = value;
    emit changed();
}

void CallScreenState::press(int kind)
{
    const std::shared_ptr<CallController> controller = read(callControllerProvider);
    if (!controller)
        return;
    // The number comes from the view as a plain int; one that matches no case does nothing.
    switch (CallControlValue::Kind(kind)) {
    case CallControlValue::Decline:
    case CallControlValue::End:
        (void)controller->end();
        break;
    case CallControlValue::Answer:
        (void)accept();
        break;
    case CallControlValue::Mic:
        (void)controller->toggleMic();
        break;
    case CallControlValue::Camera:
        (void)controller->toggleCamera();
        break;
    case CallControlValue::Flip:
        (void)controller->switchCamera();
        break;
    case CallControlValue::Share:
        toggleScreenShare();
        break;
    case CallControlValue::Speaker:
        (void)controller->toggleSpeaker();
        break;
    }
}

QCoro::Task<> CallScreenState::accept()
{
    const std::shared_ptr<CallController> controller = read(callControllerProvider);
    if (!controller)
        co_return;
    // Taken before the wait, because this object may be gone when the coroutine resumes. For that
    // reason the handler uses only the context and no members.
    const ViewContext context = ViewContext::of(*this);
    try {
        co_await controller->accept();
    } catch (const std::exception &e) {
        if (context.mounted())
            showCallUnavailable(context, e);
    }
}

void CallScreenState::toggleScreenShare()
{
    const std::shared_ptr<CallController> controller = read(callControllerProvider);
    if (!controller)
        return;
    // Asks the controller for its present state instead of using m_state, which is the copy last
    // delivered by the watch.
    switch (call_screen::shareActionOf(controller->state().value())) {
    case call_screen::ShareAction::none:
        return;
    case call_screen::ShareAction::stop:
        (void)controller->stopScreenShare();
        return;
    case call_screen::ShareAction::busy:
        showCallUnavailable(ViewContext::of(*this), CallUnavailable(QStringLiteral("shareBusy")));
        return;
    case call_screen::ShareAction::pick:
        emit pickSource();
        return;
    }
}

void CallScreenState::sourcePicked(const QString &sourceId)
{
    if (!sourceId.isEmpty())
        (void)startShare(sourceId);
}

// The id is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> CallScreenState::startShare(QString sourceId)
{
    const ViewContext context = ViewContext::of(*this);
    const std::shared_ptr<AndroidBackground> background = read(androidBackgroundProvider);
    // Stays true where there is no background object, so the share then starts without a
    // permission step.
    bool granted = true;
    if (background)
        granted = co_await background->prepareScreenShare();
    // Checked before the next read(), which needs this object to be alive after the wait.
    if (!context.mounted())
        co_return;
    if (!granted) {
        showCallUnavailable(context, CallUnavailable(QStringLiteral("shareDenied")));
        co_return;
    }
    const std::shared_ptr<CallController> controller = read(callControllerProvider);
    if (!controller)
        co_return;
    // C++ allows no co_await inside a catch block, and the release below has to be awaited. The
    // exception is therefore kept here and thrown again afterwards.
    std::exception_ptr failure;
    try {
        co_await controller->startScreenShare(sourceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Runs before the mounted check, so a failed start is released even when the screen has closed
    // meanwhile.
    if (background)
        co_await background->releaseScreenShare();
    if (!context.mounted())
        co_return;
    // Thrown again only to tell the types apart: a std::exception is shown to the user, anything
    // else ends silently.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        showCallUnavailable(context, e);
    } catch (...) {
    }
}

} // namespace velmora
