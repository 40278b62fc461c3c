#pragma once

// The decisions of the call screen and the call layer, as pure functions: the header's texts by
// phase, the controls of a phase, the participant grid, names and avatar seeds of group
// participants, the overlay's mode, the call sounds and the toast of a call event.

#include "calls/call_state.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

namespace velmora {

struct Contact;

// One circular control of the call screen.
class CallControlValue {
    Q_GADGET
    QML_VALUE_TYPE(callControlValue)
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(int icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString colour MEMBER colour CONSTANT) // "" for the default fill
    Q_PROPERTY(bool active MEMBER active CONSTANT)
    Q_PROPERTY(double size MEMBER size CONSTANT)
public:
    enum Kind { Decline, Answer, Mic, Camera, Flip, Share, Speaker, End };
    Q_ENUM(Kind)

    Kind kind = End;
    int icon = 0; // a CallIcon glyph
    QString label;
    QString colour;
    bool active = false;
    double size = 60;
    bool operator==(const CallControlValue &) const = default;
};

namespace call_screen {

inline constexpr char kRed[] = "#E5484D";
inline constexpr char kGreen[] = "#30A46C";

// The call is under way on the media: connected or reconnecting.
bool isLive(CallPhase phase);

// The status line under the title; empty where the clock or nothing stands.
QString statusText(const CallState &state, bool chinese);
// "群通话进行中 · n 人" / "Group call in progress · n people" (one person).
QString memberCountText(int members, bool chinese);

// The buttons of the phase: Decline and Answer while incoming; otherwise the toggles (none
// while dialing) and then the end button last.
QList<CallControlValue> controlsOf(const CallState &state, bool chinese);

struct GridLayout {
    int columns = 1;
    int rows = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    QList<QRectF> cells;  // one per tile, in order
    double height = 0;    // of every row, also those beyond the third
};
inline constexpr double kGridGap = 8;
// n tiles in a box of width × height: 1, 2 or 3 columns, sized for at most three rows, rows
// centred, further rows below.
GridLayout conferenceGridLayout(int tiles, double width, double height);

// The name shown for a participant: the contact's display name of the member with that
// identity, else the member's name; empty for an identity that is not a member.
QString nameOf(const QString &identity, const QList<ConferenceMember> &members, const QList<Contact> &contacts);
// The avatar seed of a participant: the member's user id, else a stable hash of the identity.
std::int64_t seedOf(const QString &identity, const QList<ConferenceMember> &members);
// FNV-1a of the identity's UTF-8 bytes, kept positive and within 31 bits like a platform hash.
std::int64_t identityHash(const QString &identity);

// The one-to-one call's avatar seed: the room's peer, else the other party.
std::int64_t peerIdOf(const CallInfo &call, std::optional<std::int64_t> roomPeer, std::int64_t me);

// What the share button does in a state.
enum class ShareAction { none, stop, busy, pick };
ShareAction shareActionOf(const CallState &state);

enum class LayerMode { none, screen, bubble, shareBar };
// What the layer shows for a state: nothing when idle, the bar while sharing, the bubble when
// minimised outside an incoming call, else the screen.
LayerMode layerModeOf(const CallState &state, bool minimised);

struct Ring {
    QString asset; // "ringtone.m4a", "ringback.m4a" or empty for silence
    double volume = 0;
    bool operator==(const Ring &) const = default;
};
Ring ringOf(CallPhase phase, bool sound);

// The toast of a call event; empty for none. An event without a call counts as the callee's.
QString callEndText(const CallEvent &event, std::int64_t userId, bool chinese);

// The bubble's line: dialing or in a call (the clock stands in when connected).
QString bubbleText(const CallState &state, bool chinese);

} // namespace call_screen
} // namespace velmora

namespace velmora::call_screen {
// The app's text scale for the font step, held at 1.15 in the call views so they keep their shape.
double callTextScale(int fontStep);
} // namespace velmora::call_screen
