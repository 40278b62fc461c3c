/*
 * Maps a call state or call event to the texts, buttons, layout and sounds that the call views
 * use. The functions keep no state of their own: each result follows from the arguments, with the
 * language passed in as a flag. Several rely on the order of their tests, where an early return
 * takes precedence over the cases below it. Participants are looked up by identity through one
 * shared helper, which both the name and the avatar seed use.
 */
#include "pages/calls/call_screen_rules.h"

#include "data/chat_models.h"
#include "state/settings/app_settings.h"
#include "l10n/localized_pick.h"
#include "pages/calls/call_icon.h"

#include <algorithm>
#include <cmath>

namespace velmora::call_screen {

bool isLive(CallPhase phase)
{
    return phase == CallPhase::connected || phase == CallPhase::reconnecting;
}

QString statusText(const CallState &state, bool chinese)
{
    switch (state.phase) {
    case CallPhase::incoming:
        // The group test comes first, so a group invitation reads the same for voice and video.
        if (state.call && state.call->group)
            return localizedPick(chinese, "邀请你加入群通话", "Invites you to a group call");
        return state.isVideo() ? localizedPick(chinese, "邀请你视频通话", "Video call")
                               : localizedPick(chinese, "邀请你语音通话", "Voice call");
    case CallPhase::dialing:
        return localizedPick(chinese, "正在等待对方接受邀请…", "Waiting for them to answer…");
    case CallPhase::accepting:
    case CallPhase::connecting:
        return localizedPick(chinese, "正在连接…", "Connecting…");
    case CallPhase::reconnecting:
        return localizedPick(chinese, "网络不佳，正在恢复通话…", "Weak connection, reconnecting…");
    case CallPhase::connected:
    case CallPhase::idle:
        break;
    }
    return {};
}

QString memberCountText(int members, bool chinese)
{
    if (chinese)
        return QStringLiteral("群通话进行中 · %1 人").arg(members);
    // Only exactly 1 takes the singular, so 0 gives "0 people".
    return QStringLiteral("Group call in progress · ") +
           (members == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 people").arg(members));
}

QList<CallControlValue> controlsOf(const CallState &state, bool chinese)
{
    using K = CallControlValue;
    QList<CallControlValue> out;
    // A phase other than idle can still lack call details. Returning here is what makes the later
    // use of state.call valid.
    if (state.phase == CallPhase::idle || !state.call)
        return out;
    if (state.phase == CallPhase::incoming) {
        out.append({K::Decline, CallIcon::CallEnd, localizedPick(chinese, "拒绝", "Decline"), kRed, false, 68});
        out.append({K::Answer, state.isVideo() ? CallIcon::Videocam : CallIcon::Phone,
                    localizedPick(chinese, "接听", "Answer"), kGreen, false, 68});
        return out;
    }
    const bool group = state.call->group;
    if (state.phase != CallPhase::dialing) {
        // Active means different things per toggle: this one lights up when the microphone is off,
        // to match its label, whereas Camera and Speaker light up when they are on.
        out.append({K::Mic, state.mic ? CallIcon::Mic : CallIcon::MicOff, localizedPick(chinese, "静音", "Mute"), {},
                    !state.mic, 60});
        if (state.isVideo() || group)
            out.append({K::Camera, state.camera ? CallIcon::Videocam : CallIcon::VideocamOff,
                        localizedPick(chinese, "摄像头", "Camera"), {}, state.camera, 60});
        if (state.isVideo() && state.camera)
            out.append({K::Flip, CallIcon::CameraSwitch, localizedPick(chinese, "翻转", "Flip"), {}, false, 60});
        // A group call can share as soon as its conference exists, while a one-to-one call needs
        // live media. During accepting and connecting a one-to-one call therefore has no share
        // button.
        if (group ? bool(state.conference) : isLive(state.phase))
            out.append({K::Share, CallIcon::ScreenShare, localizedPick(chinese, "共享屏幕", "Share screen"), {}, false,
                        60});
        out.append({K::Speaker, CallIcon::VolumeUp, localizedPick(chinese, "免提", "Speaker"), {}, state.speaker, 60});
    }
    // Added outside the block above, so dialing, which has no toggles, still gets a way out.
    out.append({K::End, CallIcon::CallEnd,
                state.phase == CallPhase::dialing ? localizedPick(chinese, "取消", "Cancel")
                                                  : localizedPick(chinese, "挂断", "Hang up"),
                kRed, false, 68});
    return out;
}

// Five tiles in 616 × 408 give 3 columns and 2 rows. Tiles are (616 - 16) / 3 = 200 wide and (408
// - 8) / 2 = 200 high, below the limit of 280. The second row holds two tiles and is 408 wide, so
// it starts at x = 104, and the total height is 408.
GridLayout conferenceGridLayout(int tiles, double width, double height)
{
    GridLayout g;
    const int n = std::max(0, tiles);
    g.columns = n <= 1 ? 1 : n <= 4 ? 2 : 3;
    // Adding columns - 1 before the integer division rounds up. The limit of 3 affects only the
    // tile size: ten tiles are sized for three rows but placed in four.
    g.rows = std::clamp((n + g.columns - 1) / g.columns, 1, 3);
    // The floor of 0 covers boxes narrower than the gaps. It also keeps the upper bound of the
    // next clamp from falling below its lower bound, which std::clamp requires.
    g.tileWidth = std::max(0.0, (width - (g.columns - 1) * kGridGap) / g.columns);
    g.tileHeight = std::clamp((height - (g.rows - 1) * kGridGap) / g.rows, 0.0, 1.4 * g.tileWidth);
    // Unlike g.rows this count has no upper limit, so the height below can exceed the box and the
    // view has to allow for that.
    const int allRows = std::max(1, (n + g.columns - 1) / g.columns);
    for (int i = 0; i < n; ++i) {
        const int row = i / g.columns;
        // The last row may be partly filled. Its real tile count sets the row width, and that
        // centres it.
        const int inRow = std::min(g.columns, n - row * g.columns);
        const double rowWidth = inRow * g.tileWidth + (inRow - 1) * kGridGap;
        const double left = (width - rowWidth) / 2;
        g.cells.append(QRectF(left + (i % g.columns) * (g.tileWidth + kGridGap), row * (g.tileHeight + kGridGap),
                              g.tileWidth, g.tileHeight));
    }
    g.height = n == 0 ? 0 : allRows * g.tileHeight + (allRows - 1) * kGridGap;
    return g;
}

namespace {

// The result points into the given list, so it must not be kept beyond the list's lifetime or a
// change to it.
const ConferenceMember *memberOf(const QString &identity, const QList<ConferenceMember> &members)
{
    for (const ConferenceMember &m : members)
        if (m.identity == identity)
            return &m;
    return nullptr;
}

} // namespace

QString nameOf(const QString &identity, const QList<ConferenceMember> &members, const QList<Contact> &contacts)
{
    const ConferenceMember *member = memberOf(identity, members);
    // Contacts are keyed by user id, not by identity, so without a member there is nothing to
    // match them with.
    if (!member)
        return {};
    for (const Contact &c : contacts)
        if (c.peerId == member->id)
            return c.displayName();
    return member->name;
}

std::int64_t identityHash(const QString &identity)
{
    // The unsigned 32-bit type matters: the multiplication is meant to wrap, which is well defined
    // only for unsigned numbers.
    std::uint32_t h = 2166136261u;
    for (const char byte : identity.toUtf8()) {
        // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed,
        // which would change the hash between platforms.
        h ^= std::uint8_t(byte);
        h *= 16777619u;
    }
    // Clearing the top bit keeps the value from 0 to 2147483647. An empty identity skips the loop
    // and gives 2166136261 - 2147483648 = 18652613.
    return std::int64_t(h & 0x7fffffffu);
}

std::int64_t seedOf(const QString &identity, const QList<ConferenceMember> &members)
{
    const ConferenceMember *member = memberOf(identity, members);
    return member ? member->id : identityHash(identity);
}

std::int64_t peerIdOf(const CallInfo &call, std::optional<std::int64_t> roomPeer, std::int64_t me)
{
    if (roomPeer)
        return *roomPeer;
    if (call.callerId != me)
        return call.callerId;
    return call.calleeId.value_or(0);
}

ShareAction shareActionOf(const CallState &state)
{
    if (state.phase == CallPhase::idle || (state.call && state.call->group && !state.conference))
        return ShareAction::none;
    // Tested before busy, so users can stop their own share even if a remote screen is reported at
    // the same time.
    if (state.sharing)
        return ShareAction::stop;
    if (state.screenPeer() || state.remoteScreen)
        return ShareAction::busy;
    return ShareAction::pick;
}

LayerMode layerModeOf(const CallState &state, bool minimised)
{
    if (state.phase == CallPhase::idle)
        return LayerMode::none;
    // Sharing outranks the minimised flag, and below it an incoming call ignores the flag, so an
    // invitation is shown in full.
    if (state.sharing)
        return LayerMode::shareBar;
    if (minimised && state.phase != CallPhase::incoming)
        return LayerMode::bubble;
    return LayerMode::screen;
}

Ring ringOf(CallPhase phase, bool sound)
{
    if (phase == CallPhase::incoming)
        return sound ? Ring{QStringLiteral("ringtone.m4a"), 1.0} : Ring{};
    if (phase == CallPhase::dialing)
        return Ring{QStringLiteral("ringback.m4a"), 0.6};
    return {};
}

QString callEndText(const CallEvent &event, std::int64_t userId, bool chinese)
{
    const bool caller = event.call && event.call->callerId == userId;
    const QString &code = event.code;
    struct Row {
        const char *code;
        const char *zh;
        const char *en;
    };
    // These codes read the same for both parties. The ones whose wording depends on who called are
    // handled after the loop.
    static const Row plain[] = {
        {"answeredElsewhere", "已在其他设备接听", "Answered on another device"},
        {"recoveryFailed", "网络持续不可用，通话已结束", "The network stayed unavailable; the call ended"},
        {"connectFailed", "连接超时，请检查网络后重新呼叫", "Couldn't connect. Check the network and call again."},
        {"networkLost", "网络连接已断开，通话已结束", "The connection dropped; the call ended"},
        {"conferenceEnded", "群通话已结束", "The group call ended"},
        {"missed", "未接听", "Missed"},
        {"hangup", "通话已结束", "Call ended"},
        {"disconnected", "连接已中断", "Disconnected"},
        {"connection_failed", "网络连接失败，通话已结束", "Network failed; call ended"},
        {"media_failed", "设备未能就绪，通话已结束", "Microphone or camera unavailable; call ended"},
        {"duration_limit", "已达到单次通话时长上限", "Call length limit reached"},
    };
    for (const Row &row : plain)
        if (code == QLatin1StringView(row.code))
            return localizedPick(chinese, row.zh, row.en);
    // The event brings its own text, which is shown untranslated. Without one the result is empty
    // and no toast appears.
    if (code == QLatin1StringView("failed"))
        return event.message.value_or(QString());
    if (code == QLatin1StringView("cancelled"))
        return caller ? localizedPick(chinese, "已取消", "Cancelled")
                      : localizedPick(chinese, "对方已取消", "Cancelled by caller");
    if (code == QLatin1StringView("rejected"))
        return caller ? localizedPick(chinese, "对方已拒绝", "Declined") : localizedPick(chinese, "已拒绝", "Declined");
    if (code == QLatin1StringView("timeout"))
        return caller ? localizedPick(chinese, "对方未接听", "No answer") : localizedPick(chinese, "未接听", "Missed");
    // An unknown code gives no toast, so a new code stays silent until it gets a text here.
    return {};
}

QString bubbleText(const CallState &state, bool chinese)
{
    if (state.phase == CallPhase::dialing)
        return localizedPick(chinese, "正在等待对方接受邀请…", "Waiting for them to answer…");
    return localizedPick(chinese, "通话中", "In a call");
}

} // namespace velmora::call_screen

namespace velmora::call_screen {

double callTextScale(int fontStep)
{
    // Each step adds 0.125. Within the allowed range, step 1 gives 0.875 + 0.125 = 1.0 and step 2
    // gives 1.125; from step 3 on, at 1.25, the cap of 1.15 applies.
    return std::min(1.15, 0.875 + 0.125 * std::clamp(fontStep, AppSettings::minFontStep, AppSettings::maxFontStep));
}

} // namespace velmora::call_screen
