/*
 * Checks the composer's text-and-chip model, in which an attached item sits in the text as one
 * marker character and the item itself is held in a separate list keyed by that marker. The
 * controller tests each build a fresh controller, set text and selection, perform an edit and
 * compare text, caret and items, so no state passes between them. The later tests build items from
 * paths or bytes and look at kind, size, aspect ratio and read errors. Positions and carets count
 * UTF-16 units, while the length limit counts code points.
 */
#include "pages/conversation_page/composer/composer_model.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// The one-byte payload is filler; the tests tell items apart by name or by marker.
ComposerItem file(const char *name)
{
    return ComposerItem::fromFileBytes(QString::fromUtf8(name), QByteArray("x"));
}

QString marker(char16_t c)
{
    return QString(QChar(c));
}

// Markers are handed out upwards from here, so on a fresh controller the first item gets kA, the
// second kA + 1, and the expected strings rely on that order.
constexpr char16_t kA = ComposerController::kFirstMarker;

// Appends whole code points, so the QString's size can exceed count: 5000 astral characters occupy
// 10000 UTF-16 units.
QString runes(int count, char32_t c = U'字')
{
    QString out;
    for (int i = 0; i < count; ++i)
        out.append(QString::fromUcs4(&c, 1));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data, calling it once per row.
class TestComposerModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void insertReplacesTheSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        const QString abc = marker(kA) + marker(kA + 1) + marker(kA + 2);
        // The caret lands after the last inserted marker: 2 + 3 = 5.
        QTest::newRow("three at a caret") << "abcd" << 2 << 2 << 3 << QString("ab" + abc + "cd") << 5;
        // The extent lies before the base, so this selection runs backwards; it still covers just
        // "b", and the marker takes its place.
        QTest::newRow("one over a selected letter") << "abcd" << 2 << 1 << 1 << QString("a" + marker(kA) + "cd") << 2;
        // A base and extent of -1 mean there is no selection, and the item is appended after "ab",
        // leaving the caret at 3.
        QTest::newRow("no selection goes to the end") << "ab" << -1 << -1 << 1 << QString("ab" + marker(kA)) << 3;
    }
    void insertReplacesTheSelection()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        ComposerController c;
        c.setValue(text, {base, extent});
        std::vector<ComposerItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back(file("f.txt"));
        c.insertItems(items);
        QCOMPARE(c.text(), expected);
        QCOMPARE(c.selection(), ComposerSelection::caret(caret));
        QCOMPARE(c.itemCount(), count);
    }

    void partsOfTheSample()
    {
        ComposerController c;
        c.setValue(QString(), ComposerSelection::caret(0));
        c.insertItems({file("a.txt"), file("b.txt")});
        // "  word " A " \n " B "second"
        c.setValue(QStringLiteral("  word ") + marker(kA) + QStringLiteral(" \n ") + marker(kA + 1) +
                       QStringLiteral("second"),
                   ComposerSelection::caret(0));
        // Text runs are trimmed and a run of nothing but white space yields no part, so the " \n "
        // between the chips vanishes and four parts remain, not five.
        const std::vector<ComposerPart> parts = c.parts();
        QCOMPARE(parts.size(), size_t(4));
        QCOMPARE(parts[0].text, QStringLiteral("word"));
        QCOMPARE(parts[1].item->name, QStringLiteral("a.txt"));
        QCOMPARE(parts[2].item->name, QStringLiteral("b.txt"));
        QCOMPARE(parts[3].text, QStringLiteral("second"));
    }

    void aDeletedChipIsNeitherCountedNorReused()
    {
        ComposerController c;
        c.setValue(QStringLiteral("x"), ComposerSelection::caret(1));
        c.insertItems({file("a.txt")});
        c.setValue(QStringLiteral("x"), ComposerSelection::caret(1)); // the user deleted the chip
        QCOMPARE(c.itemCount(), 0);
        QVERIFY(c.liveItems().empty());
        // The stored entry outlives its marker, which keeps kA taken. The next insert therefore
        // gets kA + 1, and an old marker can't come to stand for a different item.
        QCOMPARE(c.items().size(), size_t(1));
        c.insertItems({file("b.txt")});
        QCOMPARE(c.text(), QStringLiteral("x") + marker(kA + 1));
        QCOMPARE(c.liveItems().front().second.name, QStringLiteral("b.txt"));
    }

    void markersInTheTextAreNotAllocated()
    {
        // A private-use character the user typed is text, and its code point stays taken.
        ComposerController c;
        c.setValue(marker(kA), ComposerSelection::caret(1));
        c.insertItems({file("a.txt")});
        QCOMPARE(c.text(), marker(kA) + marker(kA + 1));
        const std::vector<ComposerPart> parts = c.parts();
        QCOMPARE(parts.size(), size_t(2));
        QCOMPARE(parts[0].text, marker(kA));
        QVERIFY(parts[1].isItem());
    }

    void restoreDropsOrphansOnly()
    {
        ComposerController c;
        // Only kA + 5 has an item here, so the kA in the text is an orphan and restore strips it
        // while keeping the other marker.
        const ComposerItemList kept{{char16_t(kA + 5), file("k.txt")}};
        const QString restored =
            c.restore(QStringLiteral("a") + marker(kA) + QStringLiteral("b") + marker(kA + 5) + QStringLiteral("c"), &kept);
        QCOMPARE(restored, QStringLiteral("ab") + marker(kA + 5) + QStringLiteral("c"));
        QCOMPARE(c.items().size(), size_t(1));
        // With no item list every marker is an orphan, and the items from the earlier restore are
        // cleared too.
        QCOMPARE(c.restore(marker(kA + 5), nullptr), QString());
        QVERIFY(c.items().empty());
    }

    void exhaustionLeavesTheComposerAsItWas()
    {
        ComposerController c;
        // 6400 items use up every marker when none is taken by the text; one more has to throw.
        std::vector<ComposerItem> all(6400, file("f"));
        c.setValue(QString(), ComposerSelection::caret(0));
        c.insertItems(all);
        QCOMPARE(c.itemCount(), 6400);
        const QString before = c.text();
        try {
            c.insertItems({file("one more")});
            QFAIL("no error");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No room for another item"));
        }
        // The failed insert must be all or nothing: neither text nor item list may have changed
        // when the exception arrives.
        QCOMPARE(c.text(), before);
        QCOMPARE(c.items().size(), size_t(6400));
    }

    void backspace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        // Four emoji of two units each plus three joiners make 11 units, so the caret starts at 12
        // and one backspace must bring it to 1.
        const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
        QTest::newRow("ZWJ family") << QString("a" + family) << 1 + int(family.size()) << 1 + int(family.size())
                                    << "a" << 1;
        QTest::newRow("combining mark") << QString::fromUtf8("xe\u0301") << 3 << 3 << "x" << 1;
        QTest::newRow("chip") << QString("a" + marker(kA) + "b") << 2 << 2 << "ab" << 1;
        // A range is deleted as a whole, whichever end is the base: units 1 to 3, "bcd", go and
        // the caret falls to the lower end.
        QTest::newRow("range") << "abcdef" << 4 << 1 << "aef" << 1;
        QTest::newRow("caret at 0") << "abc" << 0 << 0 << "abc" << 0;
        QTest::newRow("no selection is the end") << "abc" << -1 << -1 << "ab" << 2;
        // Two regional indicators of two units each form one flag, so all four units go at once.
        QTest::newRow("flag") << QString::fromUtf8("🇨🇳") << 4 << 4 << "" << 0;
    }
    void backspace()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        ComposerController c;
        const ComposerItemList items{{kA, file("a")}};
        // Registers an item under kA first; without it the marker in the text would count as an
        // ordinary typed character.
        c.restore(QString(), &items);
        c.setValue(text, {base, extent});
        c.backspace();
        QCOMPARE(c.text(), expected);
        QCOMPARE(c.selection(), ComposerSelection::caret(caret));
        // Comparing with a QByteArray compares the tag's characters rather than the pointers.
        if (QTest::currentDataTag() == QByteArray("chip"))
            QCOMPARE(c.itemCount(), 0);
    }

    void measure_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<int>("longest");
        QTest::addColumn<bool>("overLimit");
        QTest::newRow("white space only") << QStringLiteral(" \n\t ") << false << 0 << false;
        // A chip counts as content for hasText but adds nothing to the longest run.
        QTest::newRow("a chip alone") << marker(kA) << true << 0 << false;
        QTest::newRow("4000") << runes(4000) << true << 4000 << false;
        // Still within the limit, since 5000 is the highest length allowed and surrogate pairs
        // count once.
        QTest::newRow("5000 astral") << runes(5000, U'😀') << true << 5000 << false;
        QTest::newRow("5001") << runes(5001) << true << 5001 << true;
        // A chip splits the text into separate runs and the limit applies to the longest, so 6000
        // characters in total pass.
        QTest::newRow("3000 chip 3000") << QString(runes(3000) + marker(kA) + runes(3000)) << true << 3000 << false;
        QTest::newRow("trimmed") << QString("  " + runes(10) + "  ") << true << 10 << false;
    }
    void measure()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasText);
        QFETCH(int, longest);
        QFETCH(bool, overLimit);
        ComposerController c;
        const ComposerItemList items{{kA, file("a")}};
        c.restore(QString(), &items);
        c.setValue(text, ComposerSelection::caret(0));
        const ComposerMeasure m = c.measure();
        QCOMPARE(m.hasText, hasText);
        QCOMPARE(m.longest, longest);
        QCOMPARE(m.overLimit, overLimit);
    }

    void insertAtClampsAndKeepsTheRange()
    {
        ComposerController c;
        c.setValue(QStringLiteral("hello"), {1, 4});
        // Position 99 is clamped to the end, 5, and the selected "ell" is not replaced. The caret
        // follows the three inserted units to 8.
        c.insertAt(99, QStringLiteral("@林 "));
        QCOMPARE(c.text(), QStringLiteral("hello@林 "));
        QCOMPARE(c.selection(), ComposerSelection::caret(8));
        c.insertAt(-3, QStringLiteral("x"));
        QCOMPARE(c.text(), QStringLiteral("xhello@林 "));
    }

    void items_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // The extension is matched without regard to case.
        QTest::newRow("bmp") << "scan.BMP" << "image";
        QTest::newRow("webp") << "a.webp" << "image";
        QTest::newRow("zip") << "a.zip" << "file";
        QTest::newRow("no extension") << "README" << "file";
    }
    void items()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        // Kind and name are derived from the path, and the bytes stay unset until they are read.
        const ComposerItem item = ComposerItem::fromPath(QStringLiteral("/tmp/x/") + name, 10);
        QCOMPARE(item.kind, kind);
        QCOMPARE(item.name, name);
        QVERIFY(!item.bytes);
    }

    void imageBytesReadTheirAspect()
    {
        // 300 / 150 gives exactly 2.0, which allows a plain comparison below.
        QImage image(300, 150, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const ComposerItem item = ComposerItem::fromImageBytes(png, QStringLiteral("IMG_1.png"));
        QCOMPARE(item.kind, QStringLiteral("image"));
        QCOMPARE(item.size, png.size());
        QCOMPARE(item.aspectRatio.value_or(0), 2.0);
        // Bytes that can't be decoded still produce an item, just without an aspect ratio.
        QVERIFY(!ComposerItem::fromImageBytes("not a picture", QStringLiteral("x.png")).aspectRatio);
    }

    void readBytesFailsForAMissingFile()
    {
        QTemporaryDir dir;
        // Building the item succeeds although the fresh directory has no such file; the error
        // surfaces when the bytes are read.
        const ComposerItem item = ComposerItem::fromPath(dir.filePath(QStringLiteral("gone.png")), 5);
        QVERIFY_THROWS_EXCEPTION(ComposerFileError, item.readBytes());
    }
};

// QImage works without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestComposerModel)
#include "tst_composer_model.moc"
