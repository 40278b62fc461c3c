/*
 * Puts the font size control in a small real QML window, drives it with mouse events,
 * accessibility actions and property writes, and compares the steps it reported. The functions
 * that turn pixels into steps and steps into text are called directly, as is the one that makes
 * the page's sample chat entries. One engine and one window serve the whole run, so the control's
 * value and the reported list carry over between cases; a case that compares the list empties it
 * first.
 */
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/appearance_page/appearance_page_state.h"
#include "pages/appearance_page/font_steps.h"
#include "pages/pages_qml.h"
#include "support/quick_items.h"
#include "support/screenshots.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

using namespace velmora;

class TestFontSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // This and the track pointer refer to items inside the window and own nothing; they dangle
    // once the window is reset.
    QQuickItem *steps = nullptr;
    QQuickItem *track = nullptr;

    // The QML property is an untyped var, so its elements arrive as variants and are converted one
    // by one.
    QList<int> got() const
    {
        QList<int> out;
        for (const QVariant &v : window->property("got").toList())
            out << v.toInt();
        return out;
    }
    // The QTest mouse functions take window coordinates in whole pixels, hence the mapping and the
    // rounding.
    QPoint onTrack(double x) const { return track->mapToScene(QPointF(x, 40)).toPoint(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first window is created.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerL10nQml();
        registerPagesQml();
        // Pinned because later cases compare English texts such as "Standard" and "Font size".
        AppLocale::instance().setSystemLanguages({QStringLiteral("en-US")});
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
        QQmlComponent component(engine.get());
        // The handler plays the page's part: it records the step and stores it back into the
        // control's value. The drag case relies on this, since a step counts as new only against
        // the value stored last.
        component.setData("import QtQuick\nimport QtQuick.Window\nimport Velmora.Pages.Appearance\n"
                          "Window { width: 420; height: 100; visible: true; color: 'white'\n"
                          "  property var got: []\n"
                          "  FontSteps { id: s; x: 10; y: 20; width: 400; value: 1\n"
                          "    onChanged: (step) => { got = got.concat([step]); value = step } } }",
                          QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        steps = test::findItem(window.get(), QStringLiteral("fontSteps"));
        track = test::findItem(window.get(), QStringLiteral("fontStepsTrack"));
        // A failure here makes Qt Test skip the cases, which is why they use both pointers without
        // checking them.
        QVERIFY(steps && track);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("shell"), QStringLiteral("font-steps"));
    }

    void stepUnderThePointer_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("step");
        // A 294-wide track: ticks 14 + 38 * i.
        QTest::newRow("left of the first tick") << 2.0 << 0;
        QTest::newRow("first tick") << 14.0 << 0;
        // Half way between the first two ticks is 14 + 19 = 33, so 32.9 still belongs to step 0
        // and 33.0 to step 1.
        QTest::newRow("just short of half way") << 32.9 << 0;
        QTest::newRow("half way rounds up") << 33.0 << 1;
        QTest::newRow("fourth tick") << 128.0 << 3;
        QTest::newRow("last tick") << 280.0 << 7;
        QTest::newRow("right of the last tick") << 293.0 << 7;
    }
    void stepUnderThePointer()
    {
        QFETCH(double, x);
        QFETCH(int, step);
        QCOMPARE(FontStepsState::stepFromX(x, 294), step);
    }

    void announcedValue()
    {
        QCOMPARE(FontStepsState::valueText(1), QStringLiteral("Standard"));
        QCOMPARE(FontStepsState::valueText(2), QStringLiteral("3 / 8"));
        QCOMPARE(FontStepsState::valueText(7), QStringLiteral("8 / 8"));
        // Steps run from 0 to 7 and are announced counting from one, so 8 is the first value
        // without a text.
        QCOMPARE(FontStepsState::valueText(8), QString());
        // The label sits centred over the standard step.
        QCOMPARE(FontStepsState::standardLabelX(294) + 40, FontStepsState::tickX(1, 294));
    }

    void tapsChooseOnRelease()
    {
        window->setProperty("got", QVariantList());
        // Each click is a press and a release at one point, one pixel inside either end. Two
        // entries for two clicks show that press and release do not both report.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, onTrack(1));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, onTrack(track->width() - 1));
        QCOMPARE(got(), (QList<int>{0, 7}));
        QCOMPARE(steps->property("value").toInt(), 7);
    }

    void aDragReportsEachNewStepOnce()
    {
        // The press below lands on tick 1; with the value already 1 it reports nothing, so the
        // list starts at 2.
        steps->setProperty("value", 1);
        window->setProperty("got", QVariantList());
        const double w = track->width();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, onTrack(FontStepsState::tickX(1, w)));
        // Moves of 4 pixels put several events within each step, and only the first one past a
        // half-way point may report.
        for (double x = FontStepsState::tickX(1, w); x <= FontStepsState::tickX(4, w); x += 4)
            QTest::mouseMove(window.get(), onTrack(x));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onTrack(FontStepsState::tickX(4, w)));
        QCOMPARE(got(), (QList<int>{2, 3, 4}));
    }

    void accessibleStepsStopAtTheEnds()
    {
        QAccessibleInterface *iface =
            QAccessible::queryAccessibleInterface(test::findItem(window.get(), QStringLiteral("fontStepsAccess")));
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Slider);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Font size"));
        QAccessibleActionInterface *actions = iface->actionInterface();
        QAccessibleValueInterface *value = iface->valueInterface();
        QVERIFY(actions && value);
        window->setProperty("got", QVariantList());
        // The ends are part of what is announced, with the step's text.
        steps->setProperty("value", 7);
        QCOMPARE(value->currentValue().toInt(), 7);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 7);
        QCOMPARE(value->minimumStepSize().toInt(), 1);
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("8 / 8"));
        // At 7 the increase reports nothing and the decrease reports 6. At 0 the second decrease
        // reports nothing either, which leaves 6 alone in the list.
        actions->doAction(QAccessibleActionInterface::increaseAction());
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        steps->setProperty("value", 0);
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(got(), (QList<int>{6}));
        // A value set by assistive technology is a step chosen, like a tap; the control
        // shows what the page then stores, and follows it afterwards.
        value->setCurrentValue(3);
        QCOMPARE(got(), (QList<int>{6, 3}));
        QCOMPARE(steps->property("value").toInt(), 3);
        // A value beyond the maximum is brought back to 7 and reported as 7, not dropped.
        value->setCurrentValue(12);
        QCOMPARE(got(), (QList<int>{6, 3, 7}));
        steps->setProperty("value", 1);
        QCOMPARE(value->currentValue().toInt(), 1);
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Standard"));
    }

    // The preview's three delivered text entries; only the second is the user's (id 1 when
    // nobody is signed in).
    void previewSamples()
    {
        for (int n = 1; n <= 3; ++n) {
            const ChatEntry e = FontSizePageState::sampleEntry(n, true, 1);
            QCOMPARE(e.entryKey, QStringLiteral("font-%1").arg(n));
            QCOMPARE(e.kind, QStringLiteral("text"));
            QCOMPARE(e.delivery, Delivery::delivered);
            QCOMPARE(e.userId, n == 2 ? 1 : 0);
        }
        // The flag alone picks the language of the body: true gives Chinese even though the system
        // language is set to English.
        QCOMPARE(FontSizePageState::sampleEntry(1, false, 7).body, QStringLiteral("Preview the font size"));
        QCOMPARE(FontSizePageState::sampleEntry(2, true, 7).body, QStringLiteral("拖动下面的滑块，可设置字体大小"));
    }

    void cleanupTestCase()
    {
        // The window goes first because QML objects must not outlive the engine that created them.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(TestFontSteps)
#include "tst_font_steps.moc"
