// The contacts list: its rows and jump offsets by text scale, the index bar's letters, a pin
// as a move (never a reset), and the wide layout's detail pane with its highlight.
#include "l10n/app_locale.h"
#include "pages/contacts_page/contacts_list_model.h"
#include "pages/contacts_page/contacts_page_state.h"
#include "pages/contacts_page/contacts_rules.h"
#include "person_privacy/people_rig.h"
#include "ui/person_opener.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The contact id is the peer id plus 500, so a lookup that mixes up the two cannot pass by chance:
// peer 1 has id 501. Status 1 makes the contact an accepted friend.
Contact friendOf(qint64 peer, const char *name, std::optional<QString> remark = std::nullopt)
{
    Contact c;
    c.id = 500 + peer;
    c.peerId = peer;
    c.name = QString::fromUtf8(name);
    c.remark = std::move(remark);
    c.status = 1;
    return c;
}

// Chosen for the letters they give: one friend under A, two under B, one Chinese name filed under
// C, and a name starting with a digit that falls under "#".
QList<Contact> someFriends()
{
    return {friendOf(1, "Amy"), friendOf(2, "Ben"), friendOf(3, "Bo"), friendOf(4, "陈婉清"), friendOf(5, "7号楼")};
}

// Reads through data() as a view would. A role with no value also turns into an empty string, so
// comparing with QString() covers both unset and empty.
QString roleAt(const ContactsListModel &model, int row, int role)
{
    return model.data(model.index(row), role).toString();
}

} // namespace

class TestContactsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The choice lives in one shared instance, and Qt Test runs init() before each test and each
    // data row, so no test starts in a language left by another.
    void init() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }

    // English takes the singular for exactly 1, so 0 is "0 friends"; the Chinese wording is the
    // same for 0 and 1.
    void footerCountsFriends_data()
    {
        QTest::addColumn<int>("friends");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("text");
        QTest::newRow("none, zh") << 0 << true << "0 位好友";
        QTest::newRow("none, en") << 0 << false << "0 friends";
        QTest::newRow("one, en") << 1 << false << "1 friend";
        QTest::newRow("two, en") << 2 << false << "2 friends";
        QTest::newRow("one, zh") << 1 << true << "1 位好友";
    }
    void footerCountsFriends()
    {
        QFETCH(int, friends);
        QFETCH(bool, chinese);
        QFETCH(QString, text);
        QCOMPARE(contacts::footerText(friends, chinese), text);
    }

    // Heights do not shrink below scale 1: 0.875 gives the same 64 and 28. Nor are they
    // proportional above it, since 1.5 gives 74, not 96.
    void offsetsFollowTheRowCounts_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("row");
        QTest::addColumn<double>("header");
        QTest::newRow("scale 1") << 1.0 << 64.0 << 28.0;
        QTest::newRow("scale 1.5") << 1.5 << 74.0 << 31.5;
        QTest::newRow("scale 0.875") << 0.875 << 64.0 << 28.0;
    }
    // Three entry rows without a header come first, then each letter's header and its friends; a
    // letter's offset is the top of its header. At scale 1, A is at 3 * 64 = 192, B at 192 + 28 +
    // 64 = 284, C at 284 + 28 + 128 = 440 and "#" at 440 + 28 + 64 = 532.
    void offsetsFollowTheRowCounts()
    {
        QFETCH(double, scale);
        QFETCH(double, row);
        QFETCH(double, header);
        ContactsListModel model;
        model.setTextScale(scale);
        model.setContent(someFriends(), {});
        // The extra parentheses keep the preprocessor from splitting the braced value at its comma
        // into further macro arguments.
        QCOMPARE(model.extents(), (contacts::Extents{row, header}));
        QCOMPARE(model.letters(), (QStringList{"A", "B", "C", "#"}));
        QCOMPARE(model.offsetOf(QStringLiteral("A")), 3 * row);
        QCOMPARE(model.offsetOf(QStringLiteral("B")), 3 * row + header + row);
        QCOMPARE(model.offsetOf(QStringLiteral("C")), 3 * row + 2 * header + 3 * row);
        QCOMPARE(model.offsetOf(QStringLiteral("#")), 3 * row + 3 * header + 4 * row);
        // A letter that no friend has yields -1, which cannot be mistaken for a real offset
        // because those start at 0.
        QCOMPARE(model.offsetOf(QStringLiteral("Z")), -1.0);
        // A change of scale moves the offsets without new rows.
        model.setTextScale(2);
        // Only the three entry rows lie above A, so its offset at scale 2 is 3 * 92 = 276,
        // whatever the header's height.
        QCOMPARE(model.offsetOf(QStringLiteral("A")), 3 * 92.0);
    }

    // Four letters share a bar of height 100, so each gets 25. A position outside the bar is held
    // to the nearest end: -40 gives the first letter, 400 the last.
    void indexBarPicksByPosition_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("letter");
        QTest::newRow("above the bar") << -40.0 << "A";
        QTest::newRow("top") << 0.0 << "A";
        // A boundary belongs to the letter below it: 25 / 25 = 1, the second letter.
        QTest::newRow("second share") << 25.0 << "B";
        QTest::newRow("last share") << 99.0 << "#";
        QTest::newRow("below the bar") << 400.0 << "#";
    }
    void indexBarPicksByPosition()
    {
        QFETCH(double, y);
        QFETCH(QString, letter);
        ContactsListModel model;
        model.setContent(someFriends(), {});
        QCOMPARE(model.letterAt(y, 100), letter);
    }

    void noFriendsKeepEntriesAndFooter()
    {
        ContactsListModel model;
        // The tester follows the model's signals and checks them against its rows at each change;
        // QtTest mode turns a broken rule into a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChinese(false);
        model.setContent({}, {});
        // Three entries and the footer remain when there are no friends and so no letter headers.
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(model.letters().isEmpty());
        // Without letters there is no share to divide the bar into, so the answer must be empty
        // for a position inside it too.
        QCOMPARE(model.letterAt(10, 100), QString());
        QCOMPARE(roleAt(model, 0, ContactsListModel::TitleRole), QStringLiteral("New friends"));
        QCOMPARE(roleAt(model, 3, ContactsListModel::TitleRole), QStringLiteral("0 friends"));
        model.setContent({friendOf(1, "Amy")}, {});
        // The footer stays the last row as the list grows. With Amy the rows are three entries,
        // the header A, Amy and the footer, so it moves from row 3 to row 5.
        QCOMPARE(roleAt(model, model.rowCount() - 1, ContactsListModel::TitleRole), QStringLiteral("1 friend"));
    }

    void aRemarkShowsTheNickname()
    {
        ContactsListModel model;
        model.setContent({friendOf(1, "周一鸣", QStringLiteral("一鸣（花店）"))}, {});
        // Row 4 is the first friend: entries fill rows 0 to 2 and the letter header is row 3.
        QCOMPARE(roleAt(model, 4, ContactsListModel::TitleRole), QStringLiteral("一鸣（花店）"));
        QCOMPARE(roleAt(model, 4, ContactsListModel::SubtitleRole), QStringLiteral("昵称：周一鸣"));
        model.setContent({friendOf(1, "周一鸣")}, {});
        // Same person, remark gone: the name is the title again, and the nickname line must not
        // linger from the earlier content.
        QCOMPARE(roleAt(model, 4, ContactsListModel::SubtitleRole), QString());
    }

    // A reset would make an attached view drop its state and rebuild the rows, so pinning has to
    // arrive as a move. The long list makes that move cross many rows.
    void aPinMovesTheRowWithoutAReset()
    {
        ContactsListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Contact> many = someFriends();
        // Peers 100 to 299 are named "Zed 000" to "Zed 199". The zero padding makes text order
        // equal number order, so peer 150 is "Zed 050".
        for (int i = 0; i < 200; ++i)
            many.append(friendOf(100 + i, qPrintable(QStringLiteral("Zed %1").arg(i, 3, 10, QLatin1Char('0')))));
        model.setContent(many, {});
        // The spies are attached after the first fill, so its own signals are not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        const int before = model.rowCount();

        // Pins are keyed by peer id, not by contact id: 150 is the peer of "Zed 050", whose
        // contact id is 650.
        model.setContent(many, {{150, 1000}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(inserts.count(), 1); // the "Pinned contacts" header
        QCOMPARE(model.rowCount(), before + 1);
        QCOMPARE(roleAt(model, 3, ContactsListModel::TitleRole), QStringLiteral("置顶联系人"));
        // The pinned header takes row 3, right after the entries, and the pinned friend follows
        // it.
        QCOMPARE(model.rowOf(150), 4);
        QCOMPARE(model.letters().first(), QStringLiteral("↑"));

        // Unpinned: back into its letter, the pinned header gone.
        moves.clear();
        model.setContent(many, {});
        // This spy was not cleared, so zero here covers both the pin and the unpin.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(model.rowCount(), before);
        // Looked up by peer again: the row now holds the same friend, at its place in the list
        // without pins.
        QCOMPARE(model.contactAt(model.rowOf(150))->name, QStringLiteral("Zed 050"));
        QCOMPARE(model.letters().first(), QStringLiteral("A"));
        // A pin of someone who is no longer a friend changes nothing.
        model.setContent(many, {{99999, 5}});
        // The pinned header must not appear either, as there is no friend to put under it.
        QCOMPARE(model.rowCount(), before);
    }

    // The rows fix which condition wins. Accepted carries every flag at once and still reads
    // "Added", so the status is decided before expiry and blocking.
    void requestStatusText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::newRow("accepted") << 1 << true << true << true << "已添加" << "Added";
        QTest::newRow("expired while open") << 0 << true << false << true << "已过期" << "Expired";
        QTest::newRow("declined") << 2 << false << false << true << "已处理" << "Processed";
        // Open and incoming, yet blocked by the user, so it reads as processed instead of asking
        // for an answer.
        QTest::newRow("blocked") << 0 << false << true << true << "已处理" << "Processed";
        QTest::newRow("incoming") << 0 << false << false << true << "请求添加你为好友" << "Wants to be your friend";
        QTest::newRow("outgoing") << 0 << false << false << false << "等待对方确认" << "Waiting for approval";
    }
    void requestStatusText()
    {
        QFETCH(int, status);
        QFETCH(bool, expired);
        QFETCH(bool, blocked);
        QFETCH(bool, incoming);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        // friendOf gives status 1, so each field the row varies is set again below.
        Contact r = friendOf(9, "邻居");
        r.status = status;
        r.expired = expired;
        r.blockedByMe = blocked;
        r.incoming = incoming;
        QCOMPARE(contacts::requestStatus(r, true), zh);
        QCOMPARE(contacts::requestStatus(r, false), en);
        // Only an open incoming request has the buttons.
        QCOMPARE(isPendingRequest(r), zh == QStringLiteral("请求添加你为好友"));
    }

    // Parts that have no value are left out rather than shown empty: with neither message nor time
    // there are two parts, with both there are four, in the order status, channel, message, time.
    void requestSubtitle()
    {
        Contact r = friendOf(9, "邻居");
        r.status = 0;
        r.incoming = true;
        r.channel = QStringLiteral("qr");
        QCOMPARE(contacts::requestSubtitleParts(r, true), (QStringList{"请求添加你为好友", "通过二维码"}));
        r.verificationMessage = QStringLiteral("我是楼下的");
        r.requestedAt = 1'765'880'000;
        const QStringList parts = contacts::requestSubtitleParts(r, false);
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[2], QStringLiteral("我是楼下的"));
        // The expected text is made with the same local-time conversion, so the test holds in any
        // time zone; the pattern on the next line checks the shape on its own.
        QCOMPARE(parts[3], QDateTime::fromSecsSinceEpoch(r.requestedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(parts[3]).hasMatch());
        QCOMPARE(contacts::requestSubtitle(r, false), parts.join(QStringLiteral(" · ")));
    }

    // Both conditions must hold. The width limit is inclusive, 520 passing and 519 not, while a
    // large text scale puts the buttons below even at 800 px.
    void buttonsBesideOrBelow_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("beside");
        QTest::newRow("519 px") << 519.0 << 1.0 << false;
        QTest::newRow("520 px") << 520.0 << 1.0 << true;
        QTest::newRow("scale 1.25") << 800.0 << 1.25 << true;
        QTest::newRow("scale 1.3") << 800.0 << 1.3 << false;
    }
    void buttonsBesideOrBelow()
    {
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(bool, beside);
        QCOMPARE(contacts::buttonsBeside(width, scale), beside);
    }

    void savedGroupsByTitle()
    {
        // Kind is plain ASCII, but titles hold Chinese and have to be decoded as UTF-8.
        const auto room = [](qint64 id, const char *kind, const char *title, bool saved) {
            Room r;
            r.id = id;
            r.kind = QString::fromLatin1(kind);
            r.title = QString::fromUtf8(title);
            r.saved = saved;
            return r;
        };
        // "Middle" drops out because it is not saved and "Solo" because its kind is not "group".
        // The ids are in a different order from the expected titles.
        const QList<Room> rooms{room(1, "group", "apple", true), room(2, "group", "Zoo", true),
                                room(3, "group", "Middle", false), room(4, "", "Solo", true),
                                room(5, "group", "栖木", true)};
        QStringList titles;
        for (const Room &r : contacts::savedGroups(rooms))
            titles << r.title;
        // The order is by character code, not by alphabet: "Z" (0x5A) comes before "a" (0x61), and
        // both before a Chinese character.
        QCOMPARE(titles, (QStringList{"Zoo", "apple", "栖木"}));
        QCOMPARE(contacts::memberCountText(1, false), QStringLiteral("1 member"));
        QCOMPARE(contacts::memberCountText(12, false), QStringLiteral("12 members"));
        QCOMPARE(contacts::memberCountText(1, true), QStringLiteral("1 人"));
    }

    void wideDetailFollowsTheSelection()
    {
        test::PeopleRig rig;
        rig.up();
        rig.friends(Json::array({Json{{"id", 509}, {"peer_id", 9}, {"name", "邻居9"}, {"status", 1}},
                                 Json{{"id", 510}, {"peer_id", 10}, {"name", "邻居10"}, {"status", 1}}}),
                    Json::array({Json{{"id", 611}, {"peer_id", 11}, {"name", "邻居11"}, {"incoming", true},
                                      {"status", 0}, {"request_version", 1}}}));
        {
            // The inner block destroys the state before rig.down(), because the state works on the
            // rig's container.
            ContactsPageState state(*rig.container);
            // The friends arrive asynchronously, hence the wait. The incoming request is not among
            // the two friends; it has its own count.
            QTRY_COMPARE(state.model()->friendCount(), 2);
            QCOMPARE(state.requestCount(), 1);

            // Narrow: the person's page goes above the app.
            state.open(9);
            QTRY_COMPARE(rig.navigator->pushed.size(), size_t(1));
            // -1 stands for no selection: in the narrow layout opening a person pushes a page and
            // highlights nothing.
            QCOMPARE(state.selectedNumber(), -1.0);

            state.setWide(true);
            state.open(10);
            QCOMPARE(state.selectedNumber(), 10.0);
            QVERIFY(state.detail());
            // Selection and detail go by peer id, 10 here, not by the contact id 510.
            QCOMPARE(state.detail()->userId, 10);
            QVERIFY(state.detail()->embedded);
            const int row = state.model()->rowOf(10);
            QVERIFY(state.model()->data(state.model()->index(row), ContactsListModel::SelectedRole).toBool());

            // The embedded page reports the friend removed: pane and highlight clear.
            QSignalSpy selection(&state, &ContactsPageState::selectionChanged);
            // Calls the callback the page would use to ask for its own closing. The state lets go
            // of the detail during this call, so it is fetched anew below, not kept in a variable.
            state.detail()->onClosed();
            QVERIFY(selection.count() > 0);
            QCOMPARE(state.selectedNumber(), -1.0);
            QVERIFY(!state.detail());
            QVERIFY(!state.model()->data(state.model()->index(row), ContactsListModel::SelectedRole).toBool());
        }
        rig.down();
    }
};

// Supplies main() for this one class. The .moc include after it is needed because a Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(TestContactsPage)
#include "tst_contacts_page.moc"
