/*
 * Drives the kit's interaction rules directly, without loading a view. Free functions for swiping,
 * navigation, codes and choices get plain inputs and are compared with exact results, partly from
 * data tables. Stateful objects are taken through sequences where the order of calls matters:
 * swipe rows compete through a shared group, while the code tracker and the search pause report by
 * signals that a QSignalSpy counts. The colour tests move a picker away from a starting colour, or
 * make changed copies of an appearance value and compare them with the original.
 */
#include "kestrio_ui/appearance.h"
#include "kestrio_ui/appearance_value.h"
#include "kestrio_ui/choice_value.h"
#include "kestrio_ui/color_picker.h"
#include "kestrio_ui/forms.h"
#include "kestrio_ui/lists.h"
#include "kestrio_ui/navigation.h"
#include "kestrio_ui/overlays.h"
#include "kestrio_ui/tokens.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace velmora;

// The decisions the kit's lists, navigation, forms, colour picker and appearance controls make.
class TstKitDecisions : public QObject {
    Q_OBJECT
private slots:
    void swipeDrag_data();
    void swipeDrag();
    void swipeRelease_data();
    void swipeRelease();
    void swipeGroupKeepsOneRowOpen();
    void navigation();
    void codeDigits_data();
    void codeDigits();
    void codeCompletesOncePerFill();
    void activeCodeCell();
    void segmentsAndSelectRows();
    void searchPause();
    void pickerStartsInsideItsRanges_data();
    void pickerStartsInsideItsRanges();
    void pickerTextsAndHueEnds();
    void pickerPreviewIsAdjustedButTheChoiceIsNot();
    void appearanceChanges();
    void swatches();
};

// direction is -1 where a row opens to the left and 1 where it opens to the right. A dx with the
// same sign as direction opens the row, one with the other sign closes it.
void TstKitDecisions::swipeDrag_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("dx");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("expected");
    // Actions 100 wide throughout.
    QTest::newRow("opening way") << 0.0 << -30.0 << -1 << -30.0;
    QTest::newRow("closing way from closed stays") << 0.0 << 20.0 << -1 << 0.0;
    // -100 - 50 would be -150, but the row may go only 5 % beyond its 100 wide actions, so it
    // stops at -105.
    QTest::newRow("past the actions by 5 %") << -100.0 << -50.0 << -1 << -105.0;
    // -10 + 25 would be 15, on the wrong side of closed for direction -1, so the result is 0.
    QTest::newRow("back over zero stops at zero") << -10.0 << 25.0 << -1 << 0.0;
    QTest::newRow("right to left opens rightwards") << 0.0 << 40.0 << 1 << 40.0;
    QTest::newRow("right to left never moves left") << 0.0 << -40.0 << 1 << 0.0;
}

void TstKitDecisions::swipeDrag()
{
    QFETCH(double, offset);
    QFETCH(double, dx);
    QFETCH(int, direction);
    QFETCH(double, expected);
    QCOMPARE(qelswipe::dragged(offset, dx, 100, direction), expected);
}

// With actions 100 wide that open to the left, a row opens if its offset is beyond -50 or its
// velocity is beyond -300. Both limits are exclusive: exactly -50 or exactly -300 still closes.
void TstKitDecisions::swipeRelease_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("velocity");
    QTest::addColumn<bool>("opens");
    QTest::newRow("exactly half closes") << -50.0 << 0.0 << false;
    QTest::newRow("past half opens") << -50.5 << 0.0 << true;
    QTest::newRow("flick over the speed opens a small offset") << -5.0 << -301.0 << true;
    QTest::newRow("flick at the speed closes") << -5.0 << -300.0 << false;
    // The sign of the velocity matters, not just its size: 900 is fast but points towards closed,
    // and -30 is not past half.
    QTest::newRow("flick the other way closes") << -30.0 << 900.0 << false;
    // Either condition is enough: -80 is past half, so a flick of 400 towards closed does not keep
    // the row from opening.
    QTest::newRow("past half opens whatever the flick") << -80.0 << 400.0 << true;
}

void TstKitDecisions::swipeRelease()
{
    QFETCH(double, offset);
    QFETCH(double, velocity);
    QFETCH(bool, opens);
    QCOMPARE(qelswipe::opensOnRelease(offset, velocity, 100, -1), opens);
}

void TstKitDecisions::swipeGroupKeepsOneRowOpen()
{
    // Locals are destroyed in reverse order, so the group outlives the rows that were given its
    // address.
    QelSwipeGroup group;
    QelSwipeActionsState a(&group), b(&group);
    for (auto *row : {&a, &b}) {
        row->setHasActions(true);
        row->setActionsWidth(120);
    }
    a.openRow();
    // No view is here to move the row, so the test puts the offset on the target itself before
    // asking whether the row is open.
    a.setOffset(a.target());
    QVERIFY(a.isOpen());
    QCOMPARE(group.current(), &a);

    // Not yet past the activation distance: the other row stays open.
    b.drag(-8);
    QVERIFY(a.isOpen());
    // Drags add up: -8 and -2 make 10, which is enough for b to take over the group and send a
    // back to a target of 0.
    b.drag(-2);
    QVERIFY(!a.isOpen());
    QCOMPARE(a.target(), 0.0);
    QCOMPARE(group.current(), &b);

    // A row that goes while current is simply forgotten.
    {
        // c is destroyed at the end of this block while the group still names it, so the group
        // must then return null and not a dangling pointer.
        QelSwipeActionsState c(&group);
        c.setHasActions(true);
        c.setActionsWidth(80);
        c.openRow();
        QCOMPARE(group.current(), &c);
    }
    QCOMPARE(group.current(), nullptr);

    // Unmeasured actions ignore drags.
    QelSwipeActionsState fresh(&group);
    // setActionsWidth() is left out here, so there is no width to limit a drag by, and the offset
    // has to stay 0.
    fresh.setHasActions(true);
    fresh.drag(-40);
    QCOMPARE(fresh.offset(), 0.0);
}

void TstKitDecisions::navigation()
{
    QCOMPARE(qelShowsRail(720), true);
    QCOMPARE(qelShowsRail(719), false);
    // The rail starts at exactly 720. A width of 719.5 must not be rounded up to that before it is
    // compared.
    QCOMPARE(qelShowsRail(719.5), false);
    QCOMPARE(qelClampIndex(7, 4), 3);
    QCOMPARE(qelClampIndex(-2, 4), 0);
    // An empty list also gives 0, so the result is a valid index only if the count is above zero.
    QCOMPARE(qelClampIndex(3, 0), 0);
    // The label scale is capped at 1.2 but has no floor at 1: 0.9 passes through unchanged.
    QCOMPARE(qelTabLabelScale(2.0), 1.2);
    QCOMPARE(qelTabLabelScale(0.9), 0.9);
}

void TstKitDecisions::codeDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    // The limit of six applies to the digits kept, not to the characters read. Cutting the text to
    // six characters first would leave only "12".
    QTest::newRow("letters and spaces") << "12 ab 34-56" << "123456";
    QTest::newRow("more than six") << "1234567890" << "123456";
    QTest::newRow("no digits") << "code" << "";
    // QChar::isDigit() accepts full-width digits too, so the filter has to test for the ASCII
    // range itself.
    QTest::newRow("full-width digits are not ASCII digits") << "１２3" << "3";
}

void TstKitDecisions::codeDigits()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(qelCodeDigits(text, 6), kept);
}

// A completion is the step from not full to full. Text that stays full reports nothing more, and
// removing a digit makes the next fill count again.
void TstKitDecisions::codeCompletesOncePerFill()
{
    QelCodeTracker code;
    QSignalSpy done(&code, &QelCodeTracker::completed);
    // A code already complete when the input starts does not report.
    code.setText(QStringLiteral("123456"));
    QCOMPARE(done.count(), 0);
    code.setText(QStringLiteral("12345"));
    QCOMPARE(done.count(), 0);
    code.setText(QStringLiteral("123456"));
    // The same full text a second time is no new fill, so the count below stays at 1.
    code.setText(QStringLiteral("123456"));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toString(), QStringLiteral("123456"));
    // Dropping to five digits ends the first fill; the sixth digit that follows gives the second
    // report.
    code.setText(QStringLiteral("12345"));
    code.setText(QStringLiteral("123459"));
    QCOMPARE(done.count(), 2);
    // A new controller that is already full sets the state without reporting.
    code.restart(QStringLiteral("654321"));
    QCOMPARE(done.count(), 2);
    QVERIFY(code.filled());
}

void TstKitDecisions::activeCodeCell()
{
    QCOMPARE(qelActiveCodeCell(5, 6, true, true, false), 5);
    // Cells are counted from 0, so with all six filled the last cell, 5, stays active instead of a
    // seventh that does not exist.
    QCOMPARE(qelActiveCodeCell(6, 6, true, true, false), 5);
    QCOMPARE(qelActiveCodeCell(0, 6, true, true, false), 0);
    // The three flags must be true, true and false for a cell to be active. Each of these lines
    // turns one of them round and expects -1, no active cell.
    QCOMPARE(qelActiveCodeCell(3, 6, false, true, false), -1);
    QCOMPARE(qelActiveCodeCell(3, 6, true, false, false), -1);
    QCOMPARE(qelActiveCodeCell(3, 6, true, true, true), -1);
}

void TstKitDecisions::segmentsAndSelectRows()
{
    // Inline QML objects and typed choices from a page state read alike.
    const auto inline_ = [](const QVariant &value, const QString &label) {
        // A QML object literal reaches C++ as a map like this one.
        return QVariant(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}});
    };
    const auto typed = [](const QVariant &value, const QString &label) {
        ChoiceValue c;
        c.value = value;
        c.label = label;
        return QVariant::fromValue(c);
    };
    // The two lambdas have different types; std::function gives them a common one so that both fit
    // in the list.
    for (const auto &choice : {std::function<QVariant(const QVariant &, const QString &)>(inline_),
                               std::function<QVariant(const QVariant &, const QString &)>(typed)}) {
        const QVariantList options{choice(1, QStringLiteral("One")), choice(2, QStringLiteral("Two"))};
        // Numbers from QML arrive as doubles and still match.
        QCOMPARE(qelSegmentIndex(options, 2.0), 1);
        // A value without a match gives the first segment, and so does an empty list. A result of
        // 0 therefore does not prove that the value was found.
        QCOMPARE(qelSegmentIndex(options, 9), 0);
        QCOMPARE(qelSegmentIndex({}, 1), 0);

        QCOMPARE(qelSelectLabel(options, 2, QVariant()), QStringLiteral("Two"));
        QCOMPARE(qelSelectLabel(options, 9, QVariant()), QString());
        // The third argument replaces the label whenever it is a valid variant, even if its text
        // is empty: value 2 matches "Two", yet nothing is shown. Only an invalid variant leaves
        // the choice to the options.
        QCOMPARE(qelSelectLabel(options, 2, QStringLiteral("")), QString());
        QCOMPARE(qelSelectLabel(options, 9, QStringLiteral("Custom")), QStringLiteral("Custom"));

        const QVariantList marked = qelSelectActions(options, 2);
        QCOMPARE(marked.size(), 2);
        QCOMPARE(choiceOf(marked[0]).selected, false);
        QCOMPARE(choiceOf(marked[1]).selected, true);
        QCOMPARE(choiceOf(marked[1]).destructive, false);
        QCOMPARE(choiceOf(marked[1]).label, QStringLiteral("Two"));
        // Unlike qelSegmentIndex(), the marking has no fallback: a value without a match leaves
        // all entries unselected.
        for (const QVariant &a : qelSelectActions(options, 9))
            QVERIFY(!choiceOf(a).selected);
    }
    // A disabled entry of a dialog answers nothing, whichever form it came in.
    ChoiceValue off;
    off.value = 3;
    off.enabled = false;
    // An invalid variant means no answer, which keeps it apart from real values such as 0 or
    // false.
    QCOMPARE(qelDialogChoice({QVariant::fromValue(off)}, 0), QVariant());
    QCOMPARE(qelDialogChoice({QVariantMap{{QStringLiteral("value"), 3}, {QStringLiteral("enabled"), false}}}, 0),
             QVariant());
    QCOMPARE(qelDialogChoice({inline_(4, QStringLiteral("Four"))}, 0), QVariant(4));
}

void TstKitDecisions::searchPause()
{
    QelSearchPause pause;
    pause.setDebounce(60);
    QSignalSpy searched(&pause, &QelSearchPause::search);
    pause.edited(QStringLiteral("a"));
    // 20 ms is shorter than the 60 ms pause, so each edit arrives in time to restart it and only
    // the last text is searched.
    QTest::qWait(20);
    pause.edited(QStringLiteral("ab"));
    QTest::qWait(20);
    pause.edited(QStringLiteral("abc"));
    QVERIFY(searched.wait(500));
    // Longer than the pause, so a second search from a timer left by an earlier edit would show up
    // in the count.
    QTest::qWait(100);
    QCOMPARE(searched.count(), 1);
    QCOMPARE(searched.at(0).at(0).toString(), QStringLiteral("abc"));

    // Clearing searches the empty text at once and drops the pending search.
    searched.clear();
    pause.edited(QStringLiteral("x"));
    pause.cleared();
    // The event loop has not run since cleared(), so the signal must have been sent from inside
    // that call.
    QCOMPARE(searched.count(), 1);
    QCOMPARE(searched.at(0).at(0).toString(), QString());
    // Twice the pause: a search for "x" that was still pending would have fired by now.
    QTest::qWait(120);
    QCOMPARE(searched.count(), 1);
}

void TstKitDecisions::pickerStartsInsideItsRanges_data()
{
    QTest::addColumn<QColor>("initial");
    QTest::addColumn<double>("saturation");
    QTest::addColumn<double>("tone");
    // Grey has no saturation and is raised to the lower limit of 10. Its tone is 128 / 255, about
    // 50.196 %, inside the range of 15 to 85, and stays as it is.
    QTest::newRow("grey") << QColor(128, 128, 128) << 10.0 << 50.2;
    QTest::newRow("black") << QColor(0, 0, 0) << 10.0 << 15.0;
    QTest::newRow("white") << QColor(255, 255, 255) << 10.0 << 85.0;
    QTest::newRow("pure red") << QColor(255, 0, 0) << 100.0 << 50.0;
}

void TstKitDecisions::pickerStartsInsideItsRanges()
{
    QFETCH(QColor, initial);
    QFETCH(double, saturation);
    QFETCH(double, tone);
    QelColorPickerModel picker;
    picker.setInitial(initial);
    QCOMPARE(picker.saturation(), saturation);
    // The table holds rounded tones: 50.2 stands for 50.196, a difference too large for QCOMPARE
    // on doubles.
    QVERIFY2(std::abs(picker.tone() - tone) < 0.05, qPrintable(QString::number(picker.tone())));
    // Moving a slider and giving the same start again keeps the slider where it was moved.
    picker.setHue(200);
    picker.setInitial(initial);
    QCOMPARE(picker.hue(), 200.0);
    // Red has hue 0, so this undoes the move to 200 and lets the last comparison hold for that
    // row.
    picker.setHue(0);
    // A colour outside the ranges comes back changed although no slider moved.
    if (saturation == 10.0)
        QVERIFY(picker.color() != initial);
    else
        QCOMPARE(picker.color(), initial);
}

void TstKitDecisions::pickerTextsAndHueEnds()
{
    QelColorPickerModel picker;
    picker.setInitial(QColor::fromRgba(0xFF5658E8));
    picker.setHue(0);
    const QColor atZero = picker.color();
    // Both ends of the hue track give the same colour, but the model keeps 360 as its hue and does
    // not wrap it to 0, as the text shows.
    picker.setHue(360);
    QCOMPARE(picker.color(), atZero);
    QCOMPARE(picker.hueText(), QStringLiteral("360°"));
    picker.setSaturation(42.5);
    QCOMPARE(picker.saturationText(), QStringLiteral("43%"));
    picker.setTone(15);
    QCOMPARE(picker.toneText(), QStringLiteral("15%"));
    // Values outside the ranges are limited, not refused: a tone of 5 becomes 15, and a saturation
    // of 120 becomes 100.
    picker.setTone(5);
    QCOMPARE(picker.tone(), 15.0);
    picker.setSaturation(120);
    QCOMPARE(picker.saturation(), 100.0);
    // Halves are rounded away from zero: 42.5 gives 43 above, and -2.5 gives -3, where adding a
    // half and rounding down would give -2.
    QCOMPARE(qelRoundedText(-2.5, QStringLiteral("")), QStringLiteral("-3"));
    // The tone track runs dark, middle, light at the current hue and saturation.
    const QList<QColor> tones = picker.toneColors();
    QCOMPARE(tones.size(), 3);
    QVERIFY(tones[0].lightnessF() < tones[1].lightnessF() && tones[1].lightnessF() < tones[2].lightnessF());
    QCOMPARE(picker.hueColors().size(), 8);
    QCOMPARE(picker.saturationColors().size(), 2);
}

void TstKitDecisions::pickerPreviewIsAdjustedButTheChoiceIsNot()
{
    QelColorPickerModel picker;
    picker.setDark(true);
    picker.setInitial(QColor::fromRgba(0xFF5658E8));
    const QColor chosen = picker.color();
    QVERIFY(picker.previewAccent().lightnessF() > chosen.lightnessF());
    QVERIFY(picker.previewOnAccent().lightnessF() < 0.5);
    // The expected accent is derived from the chosen colour as seed, with the other appearance
    // fields at their defaults. The picker has to match what the dark theme would really use.
    QCOMPARE(picker.previewAccent(), QColor::fromRgba(QelTokens::derive(QelBrightness::Dark, [&] {
                                                          QelAppearance a;
                                                          a.seed = chosen.rgba();
                                                          return a;
                                                      }()).accent));
}

void TstKitDecisions::appearanceChanges()
{
    QelAppearanceValue base;
    // These two fields are set away from zero and false so that a change which resets its
    // neighbours is noticed.
    base.colorVision = 1;
    base.pureBlack = true;
    // Each switch changes only its own field.
    QelAppearanceValue contrast = base.toggled(QStringLiteral("high-contrast"), true);
    QVERIFY(contrast.highContrast);
    // Taking back the one changed field must give the base again, which shows that no other field
    // was touched.
    contrast.highContrast = false;
    QCOMPARE(contrast, base);
    QCOMPARE(base.toggled(QStringLiteral("reduce-transparency"), true).reduceTransparency, true);
    QCOMPARE(base.toggled(QStringLiteral("pure-black"), false).pureBlack, false);
    QCOMPARE(base.toggled(QStringLiteral("unknown"), true), base);

    QCOMPARE(base.withColorVision(2).colorVision, 2);
    // An unknown colour vision number is ignored, not limited to the nearest valid one: the value
    // stays 1.
    QCOMPARE(base.withColorVision(7), base);

    // Bubbles: the picker starts from the bubble colour, else the seed; clearing follows the seed.
    QCOMPARE(base.bubbleStart(), base.seed);
    const QelAppearanceValue bubbly = base.withBubble(QColor::fromRgba(0xFFE76F51));
    QVERIFY(bubbly.hasBubble());
    QCOMPARE(bubbly.bubbleStart(), QColor::fromRgba(0xFFE76F51));
    QVERIFY(!bubbly.withoutBubble().hasBubble());
    QCOMPARE(bubbly.withoutBubble().seed, base.seed);
    // Without a bubble colour the swatch is an invalid QColor, which a caller must test for before
    // painting it.
    QVERIFY(!base.bubbleSwatch(false).isValid());
    QVERIFY(bubbly.bubbleSwatch(false).isValid());
}

void TstKitDecisions::swatches()
{
    QelAppearanceValue indigo;
    indigo.seed = QColor::fromRgba(0xFF5658E8);
    // One name is a typed choice and the other a map, so both forms are read from the same list.
    const QVariantList names{QVariant::fromValue(makeChoice(QStringLiteral("indigo"), QStringLiteral("靛紫"))),
                             QVariantMap{{QStringLiteral("value"), QStringLiteral("green")},
                                         {QStringLiteral("label"), QStringLiteral("清新绿")}}};
    const QList<QelSwatchValue> shown = indigo.swatches(false, names, QStringLiteral("Custom"));
    // Eight built-in palettes come first and the custom swatch is last, at index 8. The indexes
    // used below depend on this order.
    QCOMPARE(shown.size(), 9);
    QCOMPARE(shown[0].key, QStringLiteral("qel-palette-indigo"));
    QCOMPARE(shown[0].label, QStringLiteral("靛紫"));
    QCOMPARE(shown[1].label, QStringLiteral("清新绿")); // a choice written inline in QML
    QVERIFY(shown[0].selected);
    // A palette without a name is labelled with its id.
    const auto teal = std::find_if(shown.begin(), shown.end(),
                                   [](const QelSwatchValue &s) { return s.key == QLatin1String("qel-palette-teal"); });
    // QVERIFY leaves the test on failure, so the end iterator is never dereferenced below.
    QVERIFY(teal != shown.end());
    QCOMPARE(teal->label, QStringLiteral("teal"));
    QCOMPARE(shown[8].key, QStringLiteral("qel-palette-custom"));
    QVERIFY(!shown[8].selected);
    QVERIFY(!shown[8].color.isValid()); // the rainbow

    // A seed of none of the palettes selects the custom swatch, which shows the adjusted colour.
    QelAppearanceValue own = indigo.withSeed(QColor::fromRgba(0xFF2A9D8F));
    QVERIFY(own.custom());
    const QList<QelSwatchValue> custom = own.swatches(true, {}, QStringLiteral("Custom"));
    QVERIFY(custom[8].selected);
    // swatches() and tokens() must get the same flag, as the accent is derived for that one theme.
    QCOMPARE(custom[8].color, own.tokens(true).accent);
    for (int i = 0; i < 8; ++i)
        QVERIFY(!custom[i].selected);

    // With a bubble colour every swatch shows that same adjusted bubble colour.
    const QelAppearanceValue bubbly = indigo.withBubble(QColor::fromRgba(0xFFE76F51));
    const QList<QelSwatchValue> tinted = bubbly.swatches(false, {}, QStringLiteral("Custom"));
    // Starts at 1 because swatch 0 is the reference, and stops before the custom swatch at 8.
    for (int i = 1; i < 8; ++i)
        QCOMPARE(tinted[i].color, tinted[0].color);
}

QTEST_MAIN(TstKitDecisions)
#include "tst_kit_decisions.moc"
