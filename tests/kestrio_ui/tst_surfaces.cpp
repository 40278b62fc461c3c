/*
 * Tests the rules for badges, initials, grouped list rows, overlays and inherited ink colours.
 * Small factories build row descriptions, which are turned either into blocks of row indexes or
 * into one separator for each row. The overlays are a single shared object, so tests that attach a
 * host detach it again, and a toast or dialog is only shown while one is attached. The ink test
 * builds a small item tree by hand and deletes its scope midway to see the colours fall back to
 * the theme.
 */
#include "kestrio_ui/ink.h"
#include "kestrio_ui/overlays.h"
#include "kestrio_ui/qel_theme.h"
#include "kestrio_ui/surfaces.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {
// The leading flag matters for separators: it moves the start of the divider above the row from 16
// to 72.
QelRowItem row(bool leading = false)
{
    return {QelRowItem::ListItem, false, false, leading};
}
QelRowItem other()
{
    return {QelRowItem::Other, false, false, false};
}
QelRowItem field()
{
    return {QelRowItem::Other, false, true, false};
}
QelRowItem box()
{
    return {QelRowItem::SizedBox, false, false, false};
}
} // namespace

class TstSurfaces : public QObject {
    Q_OBJECT
private slots:
    void badgeFace_data();
    void badgeFace();
    void initials_data();
    void initials();
    void toneIndexIsSymmetric();
    void groupCells();
    void groupsRunsOfRows();
    void lazyRunsBecomeCardRows();
    void separators();
    void rowKindsOfViews_data();
    void rowKindsOfViews();
    void toastReplacesAndExpires();
    void toastWithoutHostIsDropped();
    void dialogAnswers();
    void inkFollowsTheNearestScope();
};

// The rows fix an order of precedence: text that is not empty, then a count above zero, then the
// dot, then nothing. A count of 0 or below never becomes a label itself.
void TstSurfaces::badgeFace_data()
{
    QTest::addColumn<int>("count"); // -1: absent
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dot");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    // 99 is the last count shown exactly; 100 and all above it share one label.
    QTest::newRow("100") << 100 << QString() << false << int(QelBadgeFace::Label) << "99+";
    QTest::newRow("120") << 120 << QString() << false << int(QelBadgeFace::Label) << "99+";
    QTest::newRow("99") << 99 << QString() << false << int(QelBadgeFace::Label) << "99";
    QTest::newRow("0 plain") << 0 << QString() << false << int(QelBadgeFace::None) << "";
    QTest::newRow("absent dot") << -1 << QString() << true << int(QelBadgeFace::Dot) << "";
    QTest::newRow("0 dot") << 0 << QString() << true << int(QelBadgeFace::Dot) << "";
    QTest::newRow("negative") << -5 << QString() << false << int(QelBadgeFace::None) << "";
    QTest::newRow("0 with text") << 0 << QStringLiteral("新") << false << int(QelBadgeFace::Label) << "新";
    QTest::newRow("cleared text hides") << 0 << QStringLiteral("") << false << int(QelBadgeFace::None) << "";
    QTest::newRow("cleared text leaves the count") << 4 << QStringLiteral("") << false << int(QelBadgeFace::Label) << "4";
    QTest::newRow("text wins over count")
        << 5 << QStringLiteral("NEW") << true << int(QelBadgeFace::Label) << "NEW";
    QTest::newRow("count wins over dot") << 3 << QString() << true << int(QelBadgeFace::Label) << "3";
}

void TstSurfaces::badgeFace()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QFETCH(bool, dot);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    // Only -1 is turned into an absent count. Other negative numbers, such as -5 in the table,
    // reach the function as real counts.
    const QelBadgeFace f = qelBadgeFace(count == -1 ? std::nullopt : std::optional(count), text, dot);
    QCOMPARE(int(f.kind), kind);
    QCOMPARE(f.text, shown);
}

void TstSurfaces::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("cell");
    // The avatar skips leading blanks and changes to upper case, while the cell takes the first
    // character as it is, here a space.
    QTest::newRow("blanks then lower case") << "  alice"
                                            << "A"
                                            << " ";
    QTest::newRow("empty") << ""
                           << "?"
                           << "?";
    // A blank name differs from an empty one only in the cell: there is a first character, so the
    // space is kept and no question mark is shown.
    QTest::newRow("blank") << "   "
                           << "?"
                           << " ";
    QTest::newRow("chinese") << QStringLiteral("王小明") << QStringLiteral("王") << QStringLiteral("王");
    // The emoji takes two UTF-16 units in a QString, so taking just the first QChar would leave
    // half a surrogate pair.
    QTest::newRow("emoji is one code point")
        << QStringLiteral("😀x") << QStringLiteral("😀") << QStringLiteral("😀");
    QTest::newRow("cell keeps case") << "bob"
                                     << "B"
                                     << "b";
}

void TstSurfaces::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    QFETCH(QString, cell);
    QCOMPARE(qelAvatarInitial(name), avatar);
    QCOMPARE(qelCellInitial(name), cell);
}

void TstSurfaces::toneIndexIsSymmetric()
{
    QCOMPARE(qelToneIndex(7), 1);
    QCOMPARE(qelToneIndex(-7), 1);
    QCOMPARE(qelToneIndex(0), 0);
    // The smallest 64-bit value has no positive counterpart, so negating it before the division
    // would overflow. Its size, 2^63, leaves 2 when divided by 6, just as 7 leaves 1.
    QCOMPARE(qelToneIndex(std::numeric_limits<qint64>::min()), 2);
    // From QML: an undefined seed arrives as NaN; none of these may be converted as they are.
    const QelLayout *layout = QelLayout::instance();
    // Casting NaN, infinity or a number beyond the integer range to an integer is undefined in
    // C++, so such seeds must be caught first and give index 0.
    for (const double seed : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300})
        QCOMPARE(layout->toneIndex(seed), 0);
    QCOMPARE(layout->toneIndex(-7.0), 1);
}

void TstSurfaces::groupCells()
{
    QCOMPARE(qelGroupCells(0), std::vector<int>{});
    QCOMPARE(qelGroupCells(1), std::vector<int>{});
    QCOMPARE(qelGroupCells(2), (std::vector<int>{0, 1}));
    // Three members repeat the last one to fill the fourth cell. From four on only the first four
    // are used, and fewer than two give no cells at all.
    QCOMPARE(qelGroupCells(3), (std::vector<int>{0, 1, 2, 2}));
    QCOMPARE(qelGroupCells(4), (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(qelGroupCells(9), (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(qelIconAccentIndex(0xe7fd), int(0xe7fd % 6));
}

void TstSurfaces::groupsRunsOfRows()
{
    // [row, row, header, row] -> [section(0, 1), header, row]
    const auto blocks = groupListRows({row(), row(), other(), row()}, false);
    QCOMPARE(blocks.size(), std::size_t(3));
    // A block refers to its rows by their index in the input. The last two numbers are used for
    // card rows and are 0 in other blocks.
    QCOMPARE(blocks[0], (QelRowBlock{QelRowBlock::Section, {0, 1}, 0, 0}));
    QCOMPARE(blocks[1], (QelRowBlock{QelRowBlock::PassThrough, {2}, 0, 0}));
    // A single row is no run: it passes through and does not become a section of one.
    QCOMPARE(blocks[2], (QelRowBlock{QelRowBlock::PassThrough, {3}, 0, 0}));
    // A standalone list item breaks the run and passes through.
    QelRowItem standalone = row();
    standalone.standalone = true;
    const auto split = groupListRows({row(), standalone, row()}, false);
    // The standalone row leaves a run of one on each side, so none of the three can join a
    // section.
    QCOMPARE(split.size(), std::size_t(3));
    QVERIFY(groupListRows({}, true).empty());
}

void TstSurfaces::lazyRunsBecomeCardRows()
{
    const auto blocks = groupListRows({row(), row(), row(), other()}, true);
    // A lazy run is not merged: its three rows stay three blocks, each with its place in the run
    // and the run's length of 3. The header makes the fourth.
    QCOMPARE(blocks.size(), std::size_t(4));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(blocks[i], (QelRowBlock{QelRowBlock::CardRow, {i}, i, 3}));
    // A lone row stays as it is, lazy or not.
    QCOMPARE(groupListRows({row()}, true)[0].kind, QelRowBlock::PassThrough);
}

void TstSurfaces::separators()
{
    // Entry i describes the space between row i - 1 and row i, so entry 0 is always empty. The
    // field has a gap on both sides, and the box suppresses the separator before it as well as the
    // one after it.
    const auto s = groupedSeparators({row(true), field(), row(), box(), row(), row(true)}, true);
    QCOMPARE(s[0].kind, QelRowSeparator::None);
    QCOMPARE(s[1], (QelRowSeparator{QelRowSeparator::Gap, 16, 0}));
    QCOMPARE(s[2], (QelRowSeparator{QelRowSeparator::Gap, 16, 0}));
    QCOMPARE(s[3].kind, QelRowSeparator::None);
    QCOMPARE(s[4].kind, QelRowSeparator::None);
    // Row 5 has the leading flag and row 4 does not, so the inset of 72 is taken from the row
    // below the divider.
    QCOMPARE(s[5], (QelRowSeparator{QelRowSeparator::Divider, 72, 16}));
    // Without the spacing rule every separator is a divider.
    QCOMPARE(groupedSeparators({row(), field()}, false)[1],
             (QelRowSeparator{QelRowSeparator::Divider, 16, 16}));
}

void TstSurfaces::rowKindsOfViews_data()
{
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << QVariant() << int(QelRowItem::Other);
    QTest::newRow("list item") << QVariant(int(QelLayout::RowListItem)) << int(QelRowItem::ListItem);
    QTest::newRow("box") << QVariant(int(QelLayout::RowSizedBox)) << int(QelRowItem::SizedBox);
    QTest::newRow("other") << QVariant(int(QelLayout::RowOther)) << int(QelRowItem::Other);
    // A caption that names its kind in words must not join a run of list items.
    QTest::newRow("text") << QVariant(QStringLiteral("other")) << int(QelRowItem::Other);
    // QVariant would convert the text "0" to the integer 0, so the type has to be checked before
    // the value is read as a kind.
    QTest::newRow("numeric text") << QVariant(QStringLiteral("0")) << int(QelRowItem::Other);
}

void TstSurfaces::rowKindsOfViews()
{
    QFETCH(QVariant, kind);
    QFETCH(int, expected);
    QObject view;
    if (kind.isValid())
        view.setProperty("qelRowKind", kind);
    QCOMPARE(int(qelRowItemOf(&view).kind), expected);
    // So a caption between two rows splits them into two passes, not one block.
    const auto blocks = groupListRows({row(), qelRowItemOf(&view), row()}, false);
    // Another list item continues the run and all three rows form one section. Any other kind cuts
    // it, which leaves two lone rows and the view between them.
    QCOMPARE(blocks.size(), expected == int(QelRowItem::ListItem) ? std::size_t(1) : std::size_t(3));
}

void TstSurfaces::toastReplacesAndExpires()
{
    QelOverlays *o = QelOverlays::instance();
    // Without an attached host showToast() drops the text, as the next test shows.
    o->setHostAttached(true);
    o->showToast(QStringLiteral("first"));
    // The serial names one toast. It is kept here so that the dismissal of the replaced toast can
    // be played out later.
    const int first = o->toastSerial();
    o->showToast(QStringLiteral("second"));
    QCOMPARE(o->toastText(), QStringLiteral("second"));
    QVERIFY(o->toastVisible());
    // The replaced toast's own timer cannot hide the new one, which gets its full time.
    o->dismissToast(first);
    QVERIFY(o->toastVisible());
    QVERIFY(o->toastTimer().isActive());
    QCOMPARE(o->toastTimer().interval(), QelOverlays::kToastMs);
    o->dismissToast(o->toastSerial());
    QVERIFY(!o->toastVisible());
    // The overlays object outlives this test, so the host must not stay attached for the tests
    // that follow.
    o->setHostAttached(false);
}

void TstSurfaces::toastWithoutHostIsDropped()
{
    QelOverlays *o = QelOverlays::instance();
    o->setHostAttached(false);
    const int serial = o->toastSerial();
    o->showToast(QStringLiteral("nobody sees this"));
    // An unchanged serial shows that no toast was made at all, not merely that it was hidden.
    QCOMPARE(o->toastSerial(), serial);
    QVERIFY(!o->toastVisible());
}

void TstSurfaces::dialogAnswers()
{
    const QVariantList actions{QVariantMap{{"label", "Cancel"}, {"value", false}},
                               QVariantMap{{"label", "Later"}, {"value", 2}, {"enabled", false}},
                               QVariantMap{{"label", "OK"}, {"value", true}, {"tone", "primary"}}};
    QCOMPARE(qelDialogChoice(actions, 2), QVariant(true));
    // A disabled entry and an index past the end both give an invalid variant, the same answer as
    // a dismissal.
    QVERIFY(!qelDialogChoice(actions, 1).isValid());
    QVERIFY(!qelDialogChoice(actions, 7).isValid());

    QelOverlays *o = QelOverlays::instance();
    o->setHostAttached(true);
    // The spy must exist before the dialog is shown, because the request is counted straight after
    // that call.
    QSignalSpy requested(o, &QelOverlays::dialogRequested);
    QelOverlayResult *r = o->showQelDialog(actions, QStringLiteral("Title"), QString());
    QCOMPARE(requested.count(), 1);
    QSignalSpy done(r, &QelOverlayResult::done);
    // The first finish() settles the answer, and without an argument the answer is invalid. The
    // object is used again on the next line, so finishing must not delete it at once.
    r->finish();               // dismissed by the barrier
    r->finish(QVariant(true)); // a late answer changes nothing
    QCOMPARE(done.count(), 1);
    QVERIFY(!done.at(0).at(0).value<QVariant>().isValid());
    o->setHostAttached(false);
    // Without a host the answer is "dismissed", delivered later.
    QelOverlayResult *orphan = o->showQelDialog(actions, QString(), QStringLiteral("m"));
    // The spy connects only after showQelDialog() has returned. An answer sent from inside that
    // call would be missed and the wait would time out.
    QSignalSpy orphanDone(orphan, &QelOverlayResult::done);
    QVERIFY(orphanDone.wait(1000));
}

void TstSurfaces::inkFollowsTheNearestScope()
{
    const QColor theme = QelTheme::instance()->tokens().inkSecondary;
    QQuickItem text; // outlives its scope
    auto *scope = new QelInkScope;
    QQuickItem row;
    // setParentItem() sets the visual parent only, not ownership, so deleting the scope later does
    // not delete the row, which lives on the stack.
    row.setParentItem(scope);
    text.setParentItem(&row);
    QelInkAttached *ink = QelInk::qmlAttachedProperties(&text);
    QSignalSpy changed(ink, &QelInkAttached::changed);
    QCOMPARE(ink->secondary(), theme);
    // The colour has to pass through the row in between, which is not a scope itself, and must be
    // reported to the text once.
    scope->setInkSecondary(Qt::red);
    QCOMPARE(ink->secondary(), QColor(Qt::red));
    QCOMPARE(changed.count(), 1);

    // The row is unparented while the scope is being destroyed: the text's ink is the
    // theme's again, and the dying scope is never read.
    delete scope;
    // One change came from the red and at least one more must come from losing the scope. The
    // exact number is left open.
    QVERIFY(changed.count() >= 2);
    QCOMPARE(ink->secondary(), theme);
    // The scope never set a tertiary colour, and this one has to match the theme too once the
    // scope is gone.
    QCOMPARE(ink->tertiary(), QelTheme::instance()->tokens().inkTertiary);
}

// Quick items and the toast timer need a GUI application and its event dispatcher, which
// QTEST_MAIN creates.
QTEST_MAIN(TstSurfaces)
#include "tst_surfaces.moc"
