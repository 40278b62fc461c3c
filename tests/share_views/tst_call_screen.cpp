// The call screen's and the call layer's decisions: the header and controls of each phase, the
// participant grid and names, the share button, the layer's mode, sounds, announcements and
// watch reports, and the toasts of call events.
#include "calls/call_media.h"
#include "calls/call_providers.h"
#include "calls/livekit_conference.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "l10n/app_locale.h"
#include "pages/calls/call_icon.h"
#include "pages/calls/call_layer_state.h"
#include "pages/calls/call_screen_rules.h"
#include "pages/calls/call_screen_state.h"
#include "state/directory.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "call_screen_fixture.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::call_screen;

namespace {

// The id the fixture signs in with, so the calls built by stateOf count as the user's own.
constexpr std::int64_t kMe = test::kCallUser;

// Builds call 501 in the fixture's room with the user as caller, whatever the phase. That holds
// for incoming too, so a test that depends on who rang must set callerId to 8 itself. The camera
// starts on only for video, and streams, peers, members and conference keep their defaults.
CallState stateOf(CallPhase phase, bool video = false, bool group = false)
{
    CallState s;
    s.phase = phase;
    CallInfo call;
    call.id = 501;
    call.roomId = 8001;
    call.callerId = kMe;
    call.calleeId = 8;
    call.mode = video ? QStringLiteral("video") : QStringLiteral("audio");
    call.group = group;
    s.call = call;
    s.camera = video;
    return s;
}

// Keeps only the kinds, in order, as ints that QCOMPARE can compare and print. Icons, labels and
// the active flag need their own checks.
QList<int> kindsOf(const QList<CallControlValue> &controls)
{
    QList<int> out;
    for (const CallControlValue &c : controls)
        out << int(c.kind);
    return out;
}

// A track that counts by being present: it reports itself enabled for good and ignores setEnabled
// and stop, so it can't be used to test muting or teardown.
struct VideoTrack final : MediaTrack {
    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
};

// A container with a signed-in user, one room and no call controller.
struct ScreenRig {
    // Declared before the container because members are destroyed in reverse order: the folder
    // holding prefs.json then outlives the container that was given its path.
    QTemporaryDir dir;
    ProviderContainer container;
    ScreenRig() { test::overrideCallScreenProviders(container, dir.filePath(QStringLiteral("prefs.json"))); }
    // Tests declare the rig before the screen or layer built on its container, so those are
    // destroyed before dispose runs here.
    ~ScreenRig() { container.dispose(); }
};

// What a layer did, in order.
struct LayerLog {
    // Each effect appends one line of text, so a single list comparison checks which effects ran,
    // how often, in what order and with which arguments.
    QStringList steps;
    // The callbacks capture this, so the log must stay at one address and outlive the layer that
    // holds them. Tests get this by declaring the log first.
    CallLayerState::Effects effects()
    {
        CallLayerState::Effects e;
        e.announce = [this] { steps << QStringLiteral("announce"); };
        e.shareBar = [this](bool on) { steps << (on ? QStringLiteral("bar on") : QStringLiteral("bar off")); };
        // Numbers are printed in their shortest form: volume 1.0 becomes "play ringtone.m4a 1" and
        // 0.6 becomes "play ringback.m4a 0.6".
        e.play = [this](QString asset, double volume) { steps << QStringLiteral("play %1 %2").arg(asset).arg(volume); };
        e.stopSound = [this] { steps << QStringLiteral("stop"); };
        e.toast = [this](QString text) { steps << QStringLiteral("toast ") + text; };
        // Both flags print as 1 or 0. An empty title leaves two spaces in a row, which is why the
        // idle report is expected as "update 0  0".
        e.updateCall = [this](bool active, QString title, bool video) {
            steps << QStringLiteral("update %1 %2 %3").arg(active).arg(title).arg(video);
        };
        return e;
    }
    // Hands over the steps and leaves the list empty, so each comparison covers just what happened
    // since the last take. Leaving one out makes the next comparison see older steps as well.
    QStringList take() { return std::exchange(steps, {}); }
};

} // namespace

// The first slots check free functions that turn a state into a value. The last three drive
// CallScreenState and CallLayerState through a sequence of states, where each step depends on the
// ones before it, so their order can't be changed freely.
class TestCallScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The free functions take the language as a bool, true for Chinese, but the screen and layer
    // objects get no such argument. Their texts are compared in Chinese, so the locale is fixed
    // before any slot runs.
    void initTestCase() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }

    void theHeaderSaysWhatThePhaseIs()
    {
        // An incoming group call has its own wording, apart from video and voice. Accepting and
        // connecting share one text, while a connected call and a state without a call both give
        // an empty string.
        const struct {
            CallState state;
            const char *zh;
            const char *en;
        } rows[] = {
            {stateOf(CallPhase::incoming, false, true), "邀请你加入群通话", "Invites you to a group call"},
            {stateOf(CallPhase::incoming, true), "邀请你视频通话", "Video call"},
            {stateOf(CallPhase::incoming), "邀请你语音通话", "Voice call"},
            {stateOf(CallPhase::dialing), "正在等待对方接受邀请…", "Waiting for them to answer…"},
            {stateOf(CallPhase::accepting), "正在连接…", "Connecting…"},
            {stateOf(CallPhase::connecting), "正在连接…", "Connecting…"},
            {stateOf(CallPhase::reconnecting), "网络不佳，正在恢复通话…", "Weak connection, reconnecting…"},
            {stateOf(CallPhase::connected), "", ""},
            {CallState{}, "", ""},
        };
        for (const auto &row : rows) {
            QCOMPARE(statusText(row.state, true), QString::fromUtf8(row.zh));
            QCOMPARE(statusText(row.state, false), QString::fromUtf8(row.en));
        }
        QCOMPARE(memberCountText(3, true), QStringLiteral("群通话进行中 · 3 人"));
        // English changes the noun at one, so both sides of that limit are checked; the Chinese
        // text has no such form.
        QCOMPARE(memberCountText(1, false), QStringLiteral("Group call in progress · 1 person"));
        QCOMPARE(memberCountText(2, false), QStringLiteral("Group call in progress · 2 people"));
    }

    void theControlsFollowThePhaseAndTheMode()
    {
        using K = CallControlValue;
        // Incoming: Decline and Answer only, the answer icon following the mode.
        const QList<CallControlValue> ringing = controlsOf(stateOf(CallPhase::incoming, true), true);
        // The order is part of the contract, since the checks below pick controls by index: 0 is
        // Decline and 1 is Answer.
        QCOMPARE(kindsOf(ringing), (QList<int>{K::Decline, K::Answer}));
        QCOMPARE(ringing[1].icon, int(CallIcon::Videocam));
        QCOMPARE(ringing[0].colour, QStringLiteral("#E5484D"));
        QCOMPARE(ringing[1].colour, QStringLiteral("#30A46C"));
        QCOMPARE(controlsOf(stateOf(CallPhase::incoming), false)[1].icon, int(CallIcon::Phone));
        QCOMPARE(controlsOf(stateOf(CallPhase::incoming), false)[1].label, QStringLiteral("Answer"));
        // Dialing: no toggles, the end button cancels.
        const QList<CallControlValue> dialing = controlsOf(stateOf(CallPhase::dialing, true), true);
        // The same End kind serves to cancel and to hang up. Only its label tells them apart:
        // Cancel while dialing, Hang up once connected.
        QCOMPARE(kindsOf(dialing), (QList<int>{K::End}));
        QCOMPARE(dialing[0].label, QStringLiteral("取消"));
        QCOMPARE(controlsOf(stateOf(CallPhase::dialing), false)[0].label, QStringLiteral("Cancel"));
        // Voice: no camera, no flip; live calls share; connecting ones cannot yet.
        QCOMPARE(kindsOf(controlsOf(stateOf(CallPhase::connected), true)),
                 (QList<int>{K::Mic, K::Share, K::Speaker, K::End}));
        QCOMPARE(kindsOf(controlsOf(stateOf(CallPhase::connecting), true)), (QList<int>{K::Mic, K::Speaker, K::End}));
        QCOMPARE(controlsOf(stateOf(CallPhase::connected), false).last().label, QStringLiteral("Hang up"));
        // Video with the camera on flips; off, no flip and the camera shows off.
        QCOMPARE(kindsOf(controlsOf(stateOf(CallPhase::connected, true), true)),
                 (QList<int>{K::Mic, K::Camera, K::Flip, K::Share, K::Speaker, K::End}));
        // Turning the camera off leaves the call's mode at video, so the Camera control stays and
        // only Flip drops out. Share then moves from index 3 to index 2.
        CallState cameraOff = stateOf(CallPhase::connected, true);
        cameraOff.camera = false;
        cameraOff.mic = false;
        const QList<CallControlValue> off = controlsOf(cameraOff, true);
        QCOMPARE(kindsOf(off), (QList<int>{K::Mic, K::Camera, K::Share, K::Speaker, K::End}));
        QCOMPARE(off[0].icon, int(CallIcon::MicOff));
        // The active flag runs opposite ways for the two toggles: a muted microphone is active, a
        // camera that is off is not.
        QVERIFY(off[0].active);
        QCOMPARE(off[1].icon, int(CallIcon::VideocamOff));
        QVERIFY(!off[1].active);
        // A group voice call has the camera but no flip; it shares only with a conference.
        QCOMPARE(kindsOf(controlsOf(stateOf(CallPhase::connected, false, true), true)),
                 (QList<int>{K::Mic, K::Camera, K::Speaker, K::End}));
        // Without a call the list is empty, so callers must not assume that an End control exists.
        QCOMPARE(controlsOf(CallState{}, true).size(), 0);
    }

    void theGridLaysOutTiles()
    {
        // The arguments are tile count, width and height. One tile takes the full 400 of width,
        // and its height stops at 400 × 1.4 = 560 although 1000 is available.
        const GridLayout one = conferenceGridLayout(1, 400, 1000);
        QCOMPARE(one.columns, 1);
        QCOMPARE(one.tileWidth, 400.0);
        QCOMPARE(one.tileHeight, 560.0); // at most 1.4 × the width
        QCOMPARE(one.cells[0], QRectF(0, 0, 400, 560));
        // Gaps are 8 wide. Three columns leave 616 - 2 × 8 = 600, so 200 for each tile; two rows
        // leave 408 - 8 = 400, again 200 each.
        const GridLayout five = conferenceGridLayout(5, 616, 408);
        QCOMPARE(five.columns, 3);
        QCOMPARE(five.rows, 2);
        QCOMPARE(five.tileWidth, 200.0);
        QCOMPARE(five.tileHeight, 200.0);
        // The second row's two tiles are centred.
        QCOMPARE(five.cells[3], QRectF(104, 208, 200, 200));
        // Ten tiles in three columns need four rows, yet rows reports 3, the number that shares
        // the visible height: (616 - 2 × 8) / 3 = 200. The fourth row extends below that height.
        const GridLayout ten = conferenceGridLayout(10, 616, 616);
        QCOMPARE(ten.columns, 3);
        QCOMPARE(ten.rows, 3);
        QCOMPARE(ten.tileHeight, 200.0);
        // A single tile in its row starts at (616 - 200) / 2 = 208, and three rows with their gaps
        // put it at y = 3 × 208 = 624.
        QCOMPARE(ten.cells[9], QRectF(208, 624, 200, 200)); // the tenth below, centred
        // The content height counts all four rows, 800 + 24 = 824, which is more than the 616
        // passed in.
        QCOMPARE(ten.height, 4 * 200.0 + 3 * 8);
        // Two rows share what the gap leaves, (100 - 8) / 2 = 46, so a low window gives flat tiles
        // and no minimum height steps in here.
        QCOMPARE(conferenceGridLayout(4, 408, 100).tileHeight, 46.0);
        // No tiles gives no cells, a case the layout must handle without dividing by a zero column
        // or row count.
        QCOMPARE(conferenceGridLayout(0, 400, 400).cells.size(), 0);
    }

    void participantsAreNamedAndSeeded()
    {
        const QList<ConferenceMember> members{{8, QStringLiteral("u8"), QStringLiteral("周一鸣")},
                                              {9, QStringLiteral("u9"), QStringLiteral("何家乐")}};
        // The contact's name equals the member's name, so only the remark can show that the
        // contact was consulted: it takes precedence over the member name.
        Contact friendOf9;
        friendOf9.peerId = 9;
        friendOf9.name = QStringLiteral("何家乐");
        friendOf9.remark = QStringLiteral("家乐");
        QCOMPARE(nameOf(QStringLiteral("u9"), members, {friendOf9}), QStringLiteral("家乐"));
        QCOMPARE(nameOf(QStringLiteral("u8"), members, {friendOf9}), QStringLiteral("周一鸣"));
        // An identity that matches no member gives an empty name, not the raw identity, so the
        // caller decides what to show for it.
        QCOMPARE(nameOf(QStringLiteral("stranger"), members, {friendOf9}), QString());
        // A known member is seeded with the user id, 8 for u8. Any other identity falls back to
        // its hash, so it still gets a steady seed.
        QCOMPARE(seedOf(QStringLiteral("u8"), members), 8);
        QCOMPARE(seedOf(QStringLiteral("stranger"), members), identityHash(QStringLiteral("stranger")));
        // Stable across runs and machines, and never negative.
        QCOMPARE(identityHash(QStringLiteral("a")), std::int64_t(0xe40c292c & 0x7fffffff));
        QVERIFY(identityHash(QStringLiteral("stranger")) >= 0);
        // With no id given, the peer is the side of the call that isn't the user, here callee 8.
        // An id passed as the second argument wins, as 12 does below.
        QCOMPARE(peerIdOf(stateOf(CallPhase::dialing).call.value(), std::nullopt, kMe), 8);
        QCOMPARE(peerIdOf(stateOf(CallPhase::dialing).call.value(), 12, kMe), 12);
    }

    void theShareButtonRefusesWhileAnotherShares()
    {
        CallState live = stateOf(CallPhase::connected, true);
        QCOMPARE(shareActionOf(live), ShareAction::pick);
        CallState watching = live;
        // The other side's screen stream alone changes the answer from pick to busy, so a second
        // share can't be started over a running one.
        watching.remoteScreen = std::make_shared<TrackStream>(QStringLiteral("screen"));
        QCOMPARE(shareActionOf(watching), ShareAction::busy);
        CallState sharing = live;
        // While the user shares, the same button stops the share.
        sharing.sharing = true;
        QCOMPARE(shareActionOf(sharing), ShareAction::stop);
        CallState group = stateOf(CallPhase::connected, false, true);
        QCOMPARE(shareActionOf(group), ShareAction::none); // no conference yet
        QCOMPARE(shareActionOf(CallState{}), ShareAction::none);
        auto sharer = std::make_shared<ConferenceView>();
        sharer->identity = QStringLiteral("u9");
        // A peer counts as sharing when its view holds a screen track. This state has no
        // remoteScreen, so the busy answer comes from the peers alone.
        sharer->screen = std::make_shared<VideoTrack>();
        live.peers = {sharer};
        QCOMPARE(shareActionOf(live), ShareAction::busy);
    }

    void theLayerShowsTheCallAndItsTones()
    {
        // Minimising gives a bubble only for a call that isn't incoming. An invitation takes the
        // whole screen even with the flag set, and without a call the flag has no effect.
        const struct {
            CallState state;
            bool minimised;
            LayerMode mode;
        } modes[] = {
            {CallState{}, true, LayerMode::none},
            {stateOf(CallPhase::dialing), true, LayerMode::bubble},
            {stateOf(CallPhase::incoming), true, LayerMode::screen},
            {stateOf(CallPhase::connected), false, LayerMode::screen},
        };
        for (const auto &row : modes)
            QCOMPARE(layerModeOf(row.state, row.minimised), row.mode);
        CallState sharing = stateOf(CallPhase::connected);
        sharing.sharing = true;
        // Sharing comes before the minimised flag, so both values give the bar.
        QCOMPARE(layerModeOf(sharing, true), LayerMode::shareBar);
        QCOMPARE(layerModeOf(sharing, false), LayerMode::shareBar);

        // The bool is the alert sound setting and affects only the ringtone. The ringback is
        // returned even with false, and Ring{} stands for silence.
        QCOMPARE(ringOf(CallPhase::incoming, true), (Ring{QStringLiteral("ringtone.m4a"), 1.0}));
        QCOMPARE(ringOf(CallPhase::incoming, false), Ring{});
        QCOMPARE(ringOf(CallPhase::dialing, false), (Ring{QStringLiteral("ringback.m4a"), 0.6}));
        QCOMPARE(ringOf(CallPhase::connected, true), Ring{});
        QCOMPARE(callTextScale(7), 1.15);
        QCOMPARE(callTextScale(1), 1.0);
    }

    void callEventsBecomeToasts()
    {
        // The two calls differ only in the caller, so any difference in wording between their rows
        // comes from who rang.
        CallInfo mine = stateOf(CallPhase::dialing).call.value();
        CallInfo theirs = mine;
        theirs.callerId = 8;
        // A timeout reads as no answer to the caller and as missed to the callee. Without call
        // data, "rejected" takes the callee's wording. For "failed" the given message passes
        // through unchanged, tags included, in both languages. A null or absent message and an
        // unknown code all give an empty text.
        const struct {
            std::optional<CallInfo> call;
            const char *code;
            std::optional<QString> message;
            const char *zh;
            const char *en;
        } rows[] = {
            {mine, "rejected", {}, "对方已拒绝", "Declined"},
            {theirs, "rejected", {}, "已拒绝", "Declined"},
            {std::nullopt, "rejected", {}, "已拒绝", "Declined"},
            {mine, "cancelled", {}, "已取消", "Cancelled"},
            {theirs, "cancelled", {}, "对方已取消", "Cancelled by caller"},
            {mine, "timeout", {}, "对方未接听", "No answer"},
            {theirs, "timeout", {}, "未接听", "Missed"},
            {mine, "hangup", {}, "通话已结束", "Call ended"},
            {mine, "answeredElsewhere", {}, "已在其他设备接听", "Answered on another device"},
            {mine, "duration_limit", {}, "已达到单次通话时长上限", "Call length limit reached"},
            {mine, "failed", QStringLiteral("<img src=x>服务繁忙"), "<img src=x>服务繁忙", "<img src=x>服务繁忙"},
            {mine, "failed", QString(), "", ""},
            {mine, "failed", std::nullopt, "", ""},
            {mine, "somethingNew", {}, "", ""},
        };
        for (const auto &row : rows) {
            // The codes are plain ASCII, but the expected texts contain Chinese and must be read
            // as UTF-8 to compare equal.
            const CallEvent event{row.call, QString::fromLatin1(row.code), row.message};
            QCOMPARE(callEndText(event, kMe, true), QString::fromUtf8(row.zh));
            QCOMPARE(callEndText(event, kMe, false), QString::fromUtf8(row.en));
        }
    }

    void theScreenFollowsTheCall()
    {
        ScreenRig rig;
        CallScreenState screen(rig.container);
        // Attached before the first state so that it watches every row change made below. In this
        // mode a broken model signal or index fails the test instead of only being logged.
        QAbstractItemModelTester tester(screen.tiles(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // No controller: nothing to draw even with a call.
        screen.setCallState(stateOf(CallPhase::dialing, true));
        QVERIFY(!screen.present());
        QVERIFY(screen.controls().isEmpty());
        // The state set earlier is kept while there is no controller: turning the flag on is
        // enough to show it, with no second setCallState.
        screen.setHasController(true);
        QVERIFY(screen.present());
        // The title comes from the directory room with the call's room id, tags included, while
        // the seed is the peer's id and not the room's.
        QCOMPARE(screen.title(), QStringLiteral("<b>周一鸣</b>"));
        QCOMPARE(screen.avatarSeed(), 8.0);
        QCOMPARE(screen.main(), CallScreenState::Header);
        QVERIFY(!screen.incoming());

        // A shared screen fills the window on request and leaves it when the share ends.
        CallState watching = stateOf(CallPhase::connected, true);
        watching.remote = std::make_shared<TrackStream>(QStringLiteral("remote"));
        watching.remoteScreen = std::make_shared<TrackStream>(QStringLiteral("screen"));
        screen.setCallState(watching);
        // The shared screen takes the main area ahead of the peer's camera, so remoteFull stays
        // false although a remote stream is set.
        QCOMPARE(screen.main(), CallScreenState::Shared);
        QVERIFY(!screen.remoteFull());
        QCOMPARE(screen.local(), CallScreenState::NoLocal);
        screen.setFull(true);
        QCOMPARE(screen.main(), CallScreenState::SharedFull);
        QCOMPARE(screen.sharedKey(), QStringLiteral("full"));
        watching.remoteScreen = nullptr;
        screen.setCallState(watching);
        // Nobody calls setFull(false) here: the end of the share clears the flag itself. A flag
        // left set would open the next share in full view.
        QVERIFY(!screen.full());
        // With the share gone, the peer's camera fills the background. The main area goes back to
        // the header, which drops its avatar over the video.
        QCOMPARE(screen.main(), CallScreenState::Header);
        QVERIFY(screen.remoteFull());
        QVERIFY(!screen.headerAvatar());

        // A group call: the user first, then each peer by member name or identity hash.
        CallState group = stateOf(CallPhase::connected, false, true);
        // Only u8 is listed as a member, though two peers are connected below. This separates what
        // is read from members from what is read from peers.
        group.members = {{8, QStringLiteral("u8"), QStringLiteral("周一鸣")}};
        auto known = std::make_shared<ConferenceView>();
        known->identity = QStringLiteral("u8");
        known->speaking = true;
        known->muted = false;
        auto stranger = std::make_shared<ConferenceView>();
        stranger->identity = QStringLiteral("guest");
        group.peers = {known, stranger};
        // The user's own tile takes its muted mark from the call's microphone flag, as the user
        // has no entry among the peers.
        group.mic = false;
        screen.setCallState(group);
        QCOMPARE(screen.main(), CallScreenState::Grid);
        // A group has no single peer, so the seed is the room id.
        QCOMPARE(screen.avatarSeed(), 8001.0);
        // The count is the size of the member list, 1, even though the grid below shows three
        // tiles.
        QCOMPARE(screen.memberCountText(), QStringLiteral("群通话进行中 · 1 人"));
        QAbstractItemModel *tiles = screen.tiles();
        // One row for the user plus one for each of the two peers.
        QCOMPARE(tiles->rowCount(), 3);
        const auto at = [&](int row, int role) { return tiles->data(tiles->index(row, 0), role); };
        QCOMPARE(at(0, ConferenceTilesModel::NameRole).toString(), QStringLiteral("我"));
        QCOMPARE(at(0, ConferenceTilesModel::SeedRole).toDouble(), double(kMe));
        QVERIFY(at(0, ConferenceTilesModel::MutedRole).toBool());
        // Only the user's own picture is mirrored; the check on row 2 shows that a peer's is not.
        QVERIFY(at(0, ConferenceTilesModel::MirrorRole).toBool());
        QCOMPARE(at(1, ConferenceTilesModel::NameRole).toString(), QStringLiteral("周一鸣"));
        QVERIFY(at(1, ConferenceTilesModel::SpeakingRole).toBool());
        // The guest is no member, so its name stays empty and only the seed, taken from the
        // identity's hash, sets its tile apart.
        QCOMPARE(at(2, ConferenceTilesModel::NameRole).toString(), QString());
        QCOMPARE(at(2, ConferenceTilesModel::SeedRole).toDouble(), double(identityHash(QStringLiteral("guest"))));
        QVERIFY(!at(2, ConferenceTilesModel::MirrorRole).toBool());

        // The first sharer's screen, embedded above the strip; the full view is keyed by identity.
        auto sharer = std::make_shared<ConferenceView>();
        // A new view with the same identity replaces the earlier one, and its name is still found
        // through the member list kept in the state.
        sharer->identity = QStringLiteral("u8");
        sharer->screen = std::make_shared<VideoTrack>();
        group.peers = {sharer, stranger};
        screen.setCallState(group);
        QCOMPARE(screen.main(), CallScreenState::GroupShared);
        QVERIFY(screen.sharedStream().present());
        QCOMPARE(screen.sharerName(), QStringLiteral("周一鸣"));
        screen.setFull(true);
        // The key carries the sharer's identity, so in a group a change of sharer changes the key.
        // The one-to-one call above uses plain "full".
        QCOMPARE(screen.sharedKey(), QStringLiteral("full-u8"));
        const MediaStreamRef first = screen.sharedStream();
        // The same state again with the same track must give an equal stream. A new one on each
        // update would look like a change to whatever draws it.
        screen.setCallState(group);
        QCOMPARE(screen.sharedStream(), first); // one stream per track across rebuilds
        screen.setCallState(CallState{});
        QVERIFY(!screen.present());
        // Losing the call also empties the grid, the user's own row included, although the
        // controller flag is still on.
        QCOMPARE(tiles->rowCount(), 0);
    }

    void theLayerAnnouncesRingsAndReports()
    {
        ScreenRig rig;
        LayerLog log;
        CallLayerState layer(rig.container, log.effects());
        QCOMPARE(layer.mode(), CallLayerState::None);

        // The same invitation twice: announced and flashed once, the ringtone once.
        CallState ringing = stateOf(CallPhase::incoming, true);
        // stateOf makes the user the caller, so the peer is put in here to get a real invitation
        // from the other side.
        ringing.call->callerId = 8;
        layer.applyState(ringing);
        layer.applyState(ringing);
        // No update appears here: a ringing invitation isn't reported as an active call until it
        // is answered.
        QCOMPARE(log.take(), (QStringList{"announce", "play ringtone.m4a 1"}));
        QCOMPARE(layer.mode(), CallLayerState::Screen);
        // Watching needs both the full call screen and a window in the foreground; the steps below
        // take away one at a time.
        QVERIFY(layer.watching());
        layer.setForeground(false);
        QVERIFY(!layer.watching()); // a minimised window watches nothing
        layer.setForeground(true);
        QVERIFY(layer.watching());

        // Answered and live: silence, and the background bridge hears of the active call.
        CallState live = ringing;
        live.phase = CallPhase::connected;
        layer.applyState(live);
        // The ringtone stops before the call is reported. The last 1 is the video flag, and the
        // title is the room's.
        QCOMPARE(log.take(), (QStringList{"stop", "update 1 <b>周一鸣</b> 1"}));
        layer.setMinimised(true);
        QCOMPARE(layer.mode(), CallLayerState::Bubble);
        QVERIFY(!layer.watching());

        // Sharing turns the window into the bar whatever the minimised flag; stopping restores.
        CallState sharing = live;
        sharing.sharing = true;
        layer.applyState(sharing);
        QCOMPARE(layer.mode(), CallLayerState::ShareBar);
        QVERIFY(!layer.watching());
        layer.applyState(live);
        // Only the bar changes. Minimising, starting the share and stopping it add no further
        // update, because the call, its title and its mode stay the same.
        QCOMPARE(log.take(), (QStringList{"bar on", "bar off"}));
        // The minimised flag survived the share, so the layer returns to the bubble and not to the
        // full screen.
        QCOMPARE(layer.mode(), CallLayerState::Bubble);

        // Idle forgets the call; calling out while minimised shows the bubble's waiting text.
        layer.applyState(CallState{});
        QCOMPARE(layer.mode(), CallLayerState::None);
        // The report is inactive with an empty title. No "stop" comes first, since nothing has
        // been playing since the answer.
        QCOMPARE(log.take(), (QStringList{"update 0  0"}));
        CallState dialing = stateOf(CallPhase::dialing);
        layer.applyState(dialing);
        layer.setMinimised(true);
        QCOMPARE(layer.mode(), CallLayerState::Bubble);
        QCOMPARE(layer.bubbleText(), QStringLiteral("正在等待对方接受邀请…"));
        // Unlike an invitation, an outgoing call is reported as active while it still waits for an
        // answer. The final 0 marks it as a voice call.
        QCOMPARE(log.take(), (QStringList{"play ringback.m4a 0.6", "update 1 <b>周一鸣</b> 0"}));
        // A new invitation while minimised brings the screen back.
        layer.applyState(CallState{});
        CallState again = ringing;
        // Another id makes this a different invitation from the first, so it is announced and rung
        // again.
        again.call->id = 777;
        layer.applyState(again);
        QCOMPARE(layer.mode(), CallLayerState::Screen);
        // The first two steps belong to the idle state, which ends the ringback and reports no
        // call; the last two belong to the invitation.
        QCOMPARE(log.take(), (QStringList{"stop", "update 0  0", "announce", "play ringtone.m4a 1"}));

        // Rejected, as the caller.
        layer.onEvent(CallEvent{stateOf(CallPhase::dialing).call, QStringLiteral("rejected"), std::nullopt});
        // An unknown code without a message gives an empty text, and the layer then shows no
        // toast: the log holds only the first one.
        layer.onEvent(CallEvent{std::nullopt, QStringLiteral("unknown"), std::nullopt});
        QCOMPARE(log.take(), (QStringList{"toast 对方已拒绝"}));
    }

    void noRingtoneWithTheSoundOff()
    {
        ScreenRig rig;
        // The last argument turns the alert sound off. It is set before the layer is built, so the
        // first invitation already meets it.
        rig.container.notifier(settingsProvider)->setAlerts(std::nullopt, std::nullopt, false);
        LayerLog log;
        CallLayerState layer(rig.container, log.effects());
        layer.applyState(stateOf(CallPhase::incoming));
        // The setting silences only the ringtone; the announcement still goes out.
        QCOMPARE(log.take(), (QStringList{"announce"}));
        layer.applyState(CallState{});
        // The result is dropped on purpose, so the last check can't be met by a step from the
        // invitation.
        log.take();
        layer.applyState(stateOf(CallPhase::dialing));
        // The caller still hears the ringback, since the sound setting doesn't apply to it. The
        // check uses contains because dialing also logs an update.
        QVERIFY(log.take().contains(QStringLiteral("play ringback.m4a 0.6")));
    }
};

// Supplies the application object and runs the slots. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCallScreen)
#include "tst_call_screen.moc"
