/*
 * Drives the runner's method channels from the app's side and checks the link, argument and
 * thumbnail helpers behind them. Most channel cases join both ends of a channel through one
 * ChannelMessenger in this process: a call leaves the app end, runs the runner's handler and comes
 * back as a value or an exception. Recorders stand in for the desktop, so a refusal shows both in
 * the answer and in an untouched record. The last case creates an EngineWindow instead and sends
 * forwarded links through its own messenger. The clipboard and the pending login link belong to
 * the process, not to a fixture, so they outlive a single case.
 */
#include "browser_login_handler.h"
#include "clipboard_images.h"
#include "engine_window.h"
#include "main_window.h"
#include "platform/browser_login.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "sign_in_link.h"
#include "support/test_support.h"
#include "thumbnails.h"
#include "window_channel_handler.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace velmora;
using namespace velmora::runner;
using velmora::test::runTask;

namespace {

// The runner's window channel over a recorder in place of the desktop's opener.
struct WindowFixture {
    // Filled by the opener lambda inside handler. It is declared ahead of handler because members
    // are built in declaration order and destroyed in reverse.
    QList<QUrl> opened;
    // Read when dialAnswer() runs, not when the fixture is built, so a test may change it before
    // its first call.
    bool canDial = true;
    // Both channel ends below take its address, so it must be built before them and destroyed
    // after them.
    ChannelMessenger messenger;
    // The null pointer sits where a WindowHost would go, so these cases run without a host window.
    // Both lambdas capture this, so a fixture has to stay where it was built and must not be
    // copied.
    WindowChannelHandler handler{nullptr,
                                 DesktopOpeners{[this](const QUrl &url) {
                                                    // Nothing reaches the desktop: the address is only
                                                    // recorded, and true tells the handler that the
                                                    // opener succeeded.
                                                    opened.append(url);
                                                    return true;
                                                },
                                                [this]() -> QCoro::Task<bool> { return dialAnswer(); }}};
    MethodChannel runnerEnd{WindowChannel::channelName(), &messenger, ChannelSide::Runner};
    WindowChannel window{&messenger};

    WindowFixture()
    {
        // The handler's task is the reply itself, so both its value and an exception thrown in it
        // travel back to the caller on the app end.
        runnerEnd.setMethodCallHandler([this](MethodCall call) { return handler.handle(std::move(call)); });
    }
    QCoro::Task<bool> dialAnswer() { co_return canDial; }
    // Sends the call from the app end and blocks until the runner end has replied. An error from
    // the runner leaves here as an exception, which failure() depends on.
    QVariant call(const QString &method, const QVariant &args = {})
    {
        return runTask(window.channel().invokeMethod(method, args));
    }
    // Reduces a failing call to one string holding both code and message, such as
    // "PlatformException(ARGUMENT, path is required)". A call that succeeds gives "no failure",
    // which equals none of the expected texts, so a refusal that stops happening fails the
    // comparison.
    QString failure(const QString &method, const QVariant &args = {})
    {
        try {
            call(method, args);
        } catch (const std::exception &error) {
            return channelErrorText(error);
        }
        return QStringLiteral("no failure");
    }
};

// Encodes in memory. QBuffer writes straight into png, so the array is complete once save()
// returns.
QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

class TestRunnerChannels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The graphics backend must be chosen before the first QQuickWindow exists. The software one
    // needs no GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // Each row gives the raw bytes and the verdict expected from the two checks, the one for the
    // command line and the one for forwarded links. The verdicts agree in all rows, so a change
    // that loosens only one check fails here.
    void signInLinkRules_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<bool>("onCommandLine");
        QTest::addColumn<bool>("forwarded");
        const QByteArray prefix("mireldovra://login/");
        QTest::newRow("prefix alone, 23 bytes") << prefix << true << true;
        // The prefix is 19 bytes long, so the filler is 512 - 19 = 493 bytes and the whole link
        // sits exactly on the limit. The next row adds a single byte and must be refused.
        QTest::newRow("512 bytes") << prefix + QByteArray(512 - prefix.size(), 'a') << true << true;
        QTest::newRow("513 bytes") << prefix + QByteArray(513 - prefix.size(), 'a') << false << false;
        QTest::newRow("upper-case prefix") << QByteArray("MIRELDOVRA://login/x") << false << false;
        // One byte short: only the final slash is missing, so a check that compares just the bytes
        // it has would wrongly accept it.
        QTest::newRow("shorter than the prefix") << QByteArray("mireldovra://login") << false << false;
        QTest::newRow("space") << prefix + "a b" << false << false;
        QTest::newRow("tab") << prefix + "a\tb" << false << false;
        QTest::newRow("line feed") << prefix + "a\nb" << false << false;
        QTest::newRow("carriage return") << prefix + "a\rb" << false << false;
        QTest::newRow("double quote") << prefix + "a\"b" << false << false;
        QTest::newRow("backslash") << prefix + "a\\b" << false << false;
        // The explicit length 3 keeps the bytes after the NUL. Built from the bare literal, the
        // array would end at "a" and the row would test a valid link.
        QTest::newRow("NUL") << prefix + QByteArray("a\0b", 3) << false << false;
        // Octal is used because a hexadecimal escape would also swallow the following b, which is
        // itself a hex digit.
        QTest::newRow("delete 0x7F") << prefix + "a\177b" << false << false;
        QTest::newRow("not ASCII") << prefix + "\xc3\xa9" << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
    }
    void signInLinkRules()
    {
        QFETCH(QByteArray, link);
        QFETCH(bool, onCommandLine);
        QFETCH(bool, forwarded);
        QCOMPARE(isSignInLink(link), onCommandLine);
        QCOMPARE(isForwardedSignInLink(link), forwarded);
    }

    // The first candidate contains a space and is passed over without ending the search. "first"
    // is then kept and "second" does not replace it. The option and its value stand between the
    // links to show that they do not disturb the search.
    void commandLineKeepsTheFirstValidLink()
    {
        const auto options =
            parseRunnerArguments({"velmora", "mireldovra://login/a b", "--service-url", "http://127.0.0.1:1",
                                  "mireldovra://login/first", "mireldovra://login/second"});
        QCOMPARE(options.pendingLink, QStringLiteral("mireldovra://login/first"));
        // The scheme is compared case-sensitively, so no link remains pending.
        QVERIFY(parseRunnerArguments({"velmora", "MIRELDOVRA://login/x"}).pendingLink.isEmpty());
    }

    void browserLoginChannel()
    {
        ChannelMessenger messenger;
        // Records the port pairs that reach the checker. Its size later proves that malformed
        // arguments were turned away before the check ran.
        QList<std::pair<quint16, quint16>> checked;
        BrowserLoginHandler handler([&checked](quint16 local, quint16 peer) {
            checked.append({local, peer});
            return true;
        });
        MethodChannel runnerEnd(BrowserLogin::channelName(), &messenger, ChannelSide::Runner);
        // The handler is captured by reference, so it is declared before the channel end that
        // calls it.
        runnerEnd.setMethodCallHandler(
            [&handler](MethodCall call) { return handler.handle(std::move(call)); });
        BrowserLogin login(&messenger);

        // The link is stored outside the handler, in a slot that take() empties: the first take
        // returns it, the second returns an empty string.
        PendingLoginLink::set("mireldovra://login/abc");
        QCOMPARE(runTask(login.take()), QStringLiteral("mireldovra://login/abc"));
        QCOMPARE(runTask(login.take()), QString());

        QVERIFY(runTask(login.verifyPeer(49177, 50123)));
        QCOMPARE(checked, (QList<std::pair<quint16, quint16>>{{49177, 50123}}));
        // Arguments that must be answered with false, not with an error: a 64-bit integer where a
        // 32-bit one is expected, port 0, a port above 65535, a missing key, a text, a list and no
        // arguments. 65536 matters most, as cutting it down to quint16 would turn it into 0.
        const QList<QVariant> refused{
            QVariantMap{{"local_port", qlonglong(49177)}, {"peer_port", 50123}},
            QVariantMap{{"local_port", 0}, {"peer_port", 50123}},
            QVariantMap{{"local_port", 49177}, {"peer_port", 65536}},
            QVariantMap{{"local_port", 49177}},
            QVariantMap{{"local_port", "49177"}, {"peer_port", 50123}},
            QVariantList{49177, 50123},
            QVariant(),
        };
        for (const QVariant &args : refused) {
            // Goes through the raw channel because the typed verifyPeer() could not send values of
            // the wrong type.
            const QVariant reply = runTask(login.channel().invokeMethod(QStringLiteral("verifyPeer"), args));
            QCOMPARE(reply, QVariant(false));
        }
        // Still the single pair from the valid call: none of the refused arguments reached the
        // checker.
        QCOMPARE(checked.size(), 1);
        // An unknown method has to surface as MissingPluginException. Another exception type would
        // not be caught here, and a normal answer runs into QFAIL.
        try {
            runTask(login.channel().invokeMethod(QStringLiteral("other")));
            QFAIL("an unknown method must not be answered");
        } catch (const MissingPluginException &) {
        }
    }

    // Pairs an argument with the encoded address the opener should receive. Some unusual input is
    // repaired, such as a space becoming %20 or a host name becoming punycode, while control
    // characters, a backslash, user information and schemes other than lower-case http or https
    // are refused outright.
    void openUrlRefusals_data()
    {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QString>("opened"); // empty: refused, nothing opened
        const QString longPath = QString(2048 - QStringLiteral("https://example.test/").size(), 'a');
        QTest::newRow("https") << QVariant("https://example.test/a?b=1") << "https://example.test/a?b=1";
        QTest::newRow("http") << QVariant("http://example.test/") << "http://example.test/";
        QTest::newRow("space is encoded")
            << QVariant("https://example.test/a b") << "https://example.test/a%20b";
        QTest::newRow("quote is encoded")
            << QVariant("https://example.test/a\"b") << "https://example.test/a%22b";
        QTest::newRow("2048 bytes") << QVariant("https://example.test/" + longPath)
                                    << "https://example.test/" + longPath;
        // The extra "a" brings the address to 2049, one over the limit.
        QTest::newRow("2049 bytes") << QVariant("https://example.test/a" + longPath) << "";
        QTest::newRow("upper-case scheme") << QVariant("HTTPS://example.test/") << "";
        QTest::newRow("other scheme") << QVariant("file:///etc/passwd") << "";
        QTest::newRow("script") << QVariant("javascript:alert(1)") << "";
        QTest::newRow("line feed") << QVariant("https://example.test/\n") << "";
        QTest::newRow("carriage return") << QVariant("https://example.test/\r") << "";
        QTest::newRow("tab") << QVariant("https://example.test/\t") << "";
        QTest::newRow("backslash") << QVariant("https://example.test\\evil") << "";
        QTest::newRow("delete") << QVariant("https://example.test/\x7f") << "";
        QTest::newRow("name past ASCII")
            << QVariant(QString::fromUtf8("https://例子.test/a")) << "https://xn--fsqu00a.test/a";
        QTest::newRow("no host") << QVariant("https:///path") << "";
        QTest::newRow("user information") << QVariant("https://user:pw@example.test/") << "";
        // A value that is not a string is refused, not converted to "1".
        QTest::newRow("not a text") << QVariant(1) << "";
        QTest::newRow("null") << QVariant() << "";
    }
    void openUrlRefusals()
    {
        QFETCH(QVariant, argument);
        QFETCH(QString, opened);
        WindowFixture f;
        // The reply is a plain bool, so a refusal is a false answer and not an exception. An empty
        // expected address therefore stands for false.
        QCOMPARE(f.call(QStringLiteral("openUrl"), argument), QVariant(!opened.isEmpty()));
        if (opened.isEmpty()) {
            QVERIFY(f.opened.isEmpty());
        } else {
            QCOMPARE(f.opened.size(), 1);
            // Compares the encoded form, because a displayed QUrl may show %20 or punycode decoded
            // and hide a difference.
            QCOMPARE(QString::fromLatin1(f.opened.first().toEncoded()), opened);
        }
    }

    void dialing()
    {
        // One dial attempt: the argument sent, what the desktop says about dialling, and whether a
        // tel: address should be opened.
        struct Row {
            QVariant number;
            bool canDial;
            bool dialled;
        };
        // Covers a number with and without a dialler, a separator, the length limit (21 characters
        // pass, 22 do not), an empty text, a number sent as an integer and full-width digits. The
        // last row shows that only ASCII digits count, although Unicode classes the others as
        // digits too.
        const QList<Row> rows{
            {QString("+8613800000000"), true, true}, {QString("+8613800000000"), false, false},
            {QString("138-0000-0000"), true, false}, {QString(21, '1'), true, true},
            {QString(22, '1'), true, false},         {QString(), true, false},
            {QVariant(13800000000LL), true, false},  {QString("１３８"), true, false},
        };
        for (const Row &row : rows) {
            // A fresh fixture per row keeps the count of opened addresses at 0 or 1.
            WindowFixture f;
            f.canDial = row.canDial;
            QCOMPARE(f.call(QStringLiteral("dial"), row.number), QVariant(row.dialled));
            QCOMPARE(f.opened.size(), row.dialled ? 1 : 0);
            if (row.dialled)
                QCOMPARE(f.opened.first(), QUrl("tel:" + row.number.toString()));
            // Asked separately, canDial reports the desktop's answer alone. It stays true in rows
            // where only the number was refused.
            QCOMPARE(f.call(QStringLiteral("canDial")), QVariant(row.canDial));
        }
    }

    void smallDesktopMethods()
    {
        WindowFixture f;
        // 16 x 16 pixels need 1,024 bytes; one fewer removes the badge.
        QByteArray pixels(1024, '\0');
        // Only the first pixel is set, with four different values, so a swapped channel order or
        // lost alpha shows up in the colour read back below.
        pixels[0] = char(0x10), pixels[1] = char(0x20), pixels[2] = char(0x30), pixels[3] = char(0x80);
        runTask(f.window.setBadge(pixels, 16, QStringLiteral("3 unread")));
        QCOMPARE(f.handler.badgeIcon().size(), QSize(16, 16));
        QCOMPARE(f.handler.badgeIcon().pixelColor(0, 0), QColor(0x10, 0x20, 0x30, 0x80));
        QCOMPARE(f.handler.badgeText(), QStringLiteral("3 unread"));
        // Starts from the badge set above, so a null icon proves that the bad data cleared it and
        // did not just leave it unchanged.
        runTask(f.window.setBadge(pixels.left(1023), 16, QStringLiteral("x")));
        QVERIFY(f.handler.badgeIcon().isNull());
        // 40000 x 40000 x 4 is 6,400,000,000 bytes, more than 32 bits can hold, so the size check
        // must be done in a wider type.
        runTask(f.window.setBadge(pixels, 40000, {}));
        QVERIFY2(f.handler.badgeIcon().isNull(), "a huge edge must not pass by wrapping around");
        // Sets a valid badge again, so that clearBadge() has something to remove.
        runTask(f.window.setBadge(pixels, 16, {}));
        runTask(f.window.clearBadge());
        QVERIFY(f.handler.badgeIcon().isNull());
        QVERIFY(f.handler.badgeText().isEmpty());

        // Without a host window these three answer false and do not fail.
        QVERIFY(!runTask(f.window.excludeFromCapture(true)));
        QVERIFY(!runTask(f.window.isForeground()));
        QVERIFY(!runTask(f.window.screenshotHotkey()));
        QCOMPARE(f.call(QStringLiteral("workArea")).toList().size(), 4);
        // Neither call has a result to compare. The case fails only if one of them throws.
        runTask(f.window.flash());
        runTask(f.window.closeMediaPreview());
        // The map has a path but no name and is rejected as an argument. With a name, as in the
        // next call, it passes that check and fails later, when the preview window is to be
        // created.
        QCOMPARE(f.failure(QStringLiteral("openMediaPreview"), QVariantMap{{"path", "/a.jpg"}}),
                 QStringLiteral("PlatformException(invalid_media, Expected a media selection)"));
        QCOMPARE(f.failure(QStringLiteral("openMediaPreview"), QVariantMap{{"name", "a.jpg"}}),
                 QStringLiteral("PlatformException(window_failed, Could not create the preview window)"));
        // A zero width counts as missing and is refused before any overlay is tried. The 10 x 10
        // request passes the check and stops at creating the overlay.
        QCOMPARE(f.failure(QStringLiteral("enterCapture"), QVariantMap{{"width", 0}, {"height", 10}}),
                 QStringLiteral("PlatformException(ARGUMENT, width and height are required)"));
        QCOMPARE(f.failure(QStringLiteral("enterCapture"), QVariantMap{{"width", 10}, {"height", 10}}),
                 QStringLiteral(
                     "PlatformException(CAPTURE_WINDOW, Could not create the desktop capture overlay)"));
        // The runner end does not answer "ready", so the caller sees the same exception as for an
        // unknown name.
        QVERIFY(f.failure(QStringLiteral("ready")).startsWith("MissingPluginException"));

        // Pins how integers are read from a map. A 64-bit value keeps its low 32 bits, so
        // 0x100000005 becomes 5. A floating-point value, a missing key and an argument that is not
        // a map give the fallback, here -1.
        const QVariantMap ints{{"small", 7}, {"wide", qlonglong(0x100000005LL)}, {"real", 7.0}};
        QCOMPARE(getIntArgument(ints, "small", -1), 7);
        QCOMPARE(getIntArgument(ints, "wide", -1), 5);
        QCOMPARE(getIntArgument(ints, "real", -1), -1);
        QCOMPARE(getIntArgument(ints, "missing", -1), -1);
        QCOMPARE(getIntArgument(QVariant(7), "small", -1), -1);
    }

    void thumbnails()
    {
        WindowFixture f;
        // A bare string is not accepted as the path: the argument must be a map with a "path" key.
        // Both calls end in the same error.
        QCOMPARE(f.failure(QStringLiteral("thumbnail"), QStringLiteral("/a.png")),
                 QStringLiteral("PlatformException(ARGUMENT, path is required)"));
        QCOMPARE(f.failure(QStringLiteral("thumbnail"), QVariantMap{{"size", 10}}),
                 QStringLiteral("PlatformException(ARGUMENT, path is required)"));

        QTemporaryDir dir;
        // Twice as wide as high, so fitting into 480 must give 480 x 240. A square picture would
        // not show whether the proportions are kept.
        QImage picture(1000, 500, QImage::Format_ARGB32);
        picture.fill(QColor(10, 20, 30, 200));
        const QString picturePath = dir.filePath("picture.png");
        QVERIFY(picture.save(picturePath));

        // No "size" asks for 480: the picture comes down to fit, blue-green-red-alpha.
        const QVariantMap scaled =
            f.call(QStringLiteral("thumbnail"), QVariantMap{{"path", picturePath}}).toMap();
        QCOMPARE(scaled.value("width"), QVariant(480));
        QCOMPARE(scaled.value("height"), QVariant(240));
        const QByteArray bgra = scaled.value("pixels").toByteArray();
        QCOMPARE(bgra.size(), 480 * 240 * 4);
        // Colour (10, 20, 30, 200) stored as blue 30, green 20, red 10, alpha 200. The colours are
        // not multiplied by alpha, which would have made blue about 24.
        QCOMPARE(bgra.left(4), QByteArray("\x1e\x14\x0a\xc8"));
        // A 64-bit size is not taken: 480 again.
        QCOMPARE(
            f.call(QStringLiteral("thumbnail"), QVariantMap{{"path", picturePath}, {"size", qlonglong(64)}})
                .toMap()
                .value("width"),
            QVariant(480));

        // A file that does not exist, a folder and a pipe yield an empty reply. Only a malformed
        // request raises an error.
        QVERIFY(!f.call(QStringLiteral("thumbnail"), QVariantMap{{"path", dir.filePath("missing.png")}})
                     .isValid());
        QVERIFY(!f.call(QStringLiteral("thumbnail"), QVariantMap{{"path", dir.path()}}).isValid());
        const QString fifo = dir.filePath("pipe.png");
        // Opening a FIFO for reading blocks until somebody writes to it, which would hang the
        // runner, so the file type has to be checked before the file is opened.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY2(!f.call(QStringLiteral("thumbnail"), QVariantMap{{"path", fifo}}).isValid(),
                 "a FIFO must not be opened");

        // A video has only what a file manager cached for exactly this version of it.
        const QString video = dir.filePath("clip.mp4");
        QFile file(video);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        // With no cache folder yet there is nothing to return, and the video itself is not
        // decoded.
        QVERIFY(!thumbnailOf(video, 480, dir.filePath("cache")).isValid());
        const QByteArray uri = QUrl::fromLocalFile(video).toEncoded();
        // The shared thumbnail cache names an entry after the MD5 of the encoded file URI.
        // Encoding the URI differently would give another name and the entry would not be found.
        const QString name = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
        QVERIFY(QDir(dir.path()).mkpath("cache/large"));
        QImage cached(256, 144, QImage::Format_ARGB32);
        cached.fill(Qt::red);
        cached.setText("Thumb::URI", QString::fromLatin1(uri));
        // The entry carries the source's modification time in seconds. The video was closed above,
        // so its time no longer changes after being read here.
        cached.setText("Thumb::MTime", QString::number(QFileInfo(video).lastModified().toSecsSinceEpoch()));
        QVERIFY(cached.save(dir.filePath("cache/large/" + name)));
        // The cached picture keeps its own width of 256: 480 is an upper bound, and smaller
        // pictures are not enlarged.
        QCOMPARE(thumbnailOf(video, 480, dir.filePath("cache")).toMap().value("width"), QVariant(256));
        // Same name and URI, only the recorded time differs, so the refusal below can come from
        // nothing else.
        cached.setText("Thumb::MTime", "1");
        QVERIFY(cached.save(dir.filePath("cache/large/" + name)));
        QVERIFY2(!thumbnailOf(video, 480, dir.filePath("cache")).isValid(), "a stale thumbnail is not used");
    }

    void clipboardImages()
    {
        WindowFixture f;
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Four RGBA pixels that differ only in alpha: 0x10, 0x50, 0x90 and 0xD0. Each sum, such as
        // 0x11223350, is written as eight hex digits and turned into four bytes, so the array has
        // 16 bytes, enough for 2 x 2.
        QByteArray rgba;
        for (int i = 0; i < 4; ++i)
            rgba += QByteArray::fromHex(QByteArray::number(0x11223300 + i * 0x40 + 0x10, 16));
        QVERIFY(!runTask(f.window.setClipboardImage({}, rgba.left(15), 2, 2)));
        QVERIFY(!runTask(f.window.setClipboardImage({}, rgba, 0, 8)));
        // 65536 x 65536 x 4 is 2 to the 34th, which wraps to 0 in 32 bits. A narrow size check
        // would then accept these 16 bytes.
        QVERIFY(!runTask(f.window.setClipboardImage({}, rgba, 65536, 65536)));
        QVERIFY(!f.call(QStringLiteral("setClipboardImage"),
                        QVariantMap{{"rgba", rgba}, {"width", qlonglong(2)}, {"height", 2}})
                     .toBool());
        // Puts known content on the clipboard first, to show that a refused picture leaves it
        // alone.
        clipboard->setText(QStringLiteral("kept"));
        QVERIFY(!runTask(f.window.setClipboardImage({}, rgba.left(15), 2, 2)));
        QCOMPARE(clipboard->text(), QStringLiteral("kept"));

        // Without PNG bytes the picture is encoded on the way out, rows top first.
        QVERIFY(runTask(f.window.setClipboardImage({}, rgba, 2, 2)));
        QImage read =
            QImage::fromData(f.call(QStringLiteral("clipboard")).toMap().value("png").toByteArray());
        QCOMPARE(read.size(), QSize(2, 2));
        // The alpha values reveal the row order: with the rows upside down, the top left pixel
        // would be the third one, with alpha 0x90.
        QCOMPARE(read.pixelColor(0, 0), QColor(0x11, 0x22, 0x33, 0x10));
        QCOMPARE(read.pixelColor(1, 1), QColor(0x11, 0x22, 0x33, 0xD0));
        // Given PNG bytes are what a paste gets.
        const QByteArray png = pngOf(QImage(3, 1, QImage::Format_RGB32));
        QVERIFY(runTask(f.window.setClipboardImage(png, rgba, 2, 2)));
        QCOMPARE(f.call(QStringLiteral("clipboard")).toMap().value("png").toByteArray(), png);

        // The clipboard takes ownership of the data passed to setMimeData(), so these objects are
        // not deleted here.
        auto *withText = new QMimeData;
        withText->setImageData(QImage(2, 2, QImage::Format_RGB32));
        withText->setText(QStringLiteral("caption"));
        clipboard->setMimeData(withText);
        QVERIFY2(!f.call(QStringLiteral("clipboard")).isValid(), "text beside a picture pastes as text");

        // Files win over the picture beside them, and the list is cut to its first 100 entries out
        // of 150, in order.
        auto *files = new QMimeData;
        QList<QUrl> urls;
        for (int i = 0; i < 150; ++i)
            urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/f%1.txt").arg(i)));
        files->setUrls(urls);
        files->setImageData(QImage(2, 2, QImage::Format_RGB32));
        clipboard->setMimeData(files);
        const QVariantList paths = f.call(QStringLiteral("clipboard")).toMap().value("files").toList();
        QCOMPARE(paths.size(), 100);
        QCOMPARE(paths.first(), QVariant(QStringLiteral("/tmp/f0.txt")));

        // The web address is not a local file, so the list yields no paths. The reply is then
        // empty even though a picture is present.
        auto *links = new QMimeData;
        links->setUrls({QUrl("https://example.test/")});
        links->setImageData(QImage(2, 2, QImage::Format_RGB32));
        clipboard->setMimeData(links);
        QVERIFY2(!f.call(QStringLiteral("clipboard")).isValid(), "a list without files stops at the list");

        // Bytes labelled as PNG that cannot be decoded are not passed on to the app.
        auto *badPng = new QMimeData;
        badPng->setData("image/png", "not a png");
        clipboard->setMimeData(badPng);
        QVERIFY(!f.call(QStringLiteral("clipboard")).isValid());
    }

    void forwardedLinksReachTheApp()
    {
        // create() must run before BrowserLogin is built: the app end is given no messenger and
        // works with the main one, which create() has just installed.
        EngineWindow main;
        QVERIFY(main.create());
        QCOMPARE(ChannelMessenger::main(), main.messenger());
        BrowserLogin login;
        // Counts the runner's notices that a link is waiting. The link itself does not travel with
        // the notice and has to be fetched with take().
        int available = 0;
        login.channel().setMethodCallHandler([&available](MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method == QLatin1StringView("available"))
                ++available;
            co_return QVariant();
        });
        const QByteArray prefix("mireldovra://login/");
        // Too long at 600 bytes, then an embedded NUL, then a foreign scheme. Each is refused by
        // the return value.
        QVERIFY(!main.acceptForwardedLink(prefix + QByteArray(600 - prefix.size(), 'a')));
        QVERIFY(!main.acceptForwardedLink(prefix + QByteArray("a\0b", 3)));
        QVERIFY(!main.acceptForwardedLink("https://example.test/"));
        // Notices arrive through the event loop, so it has to run for a moment before a count of 0
        // means anything.
        QTest::qWait(20);
        QCOMPARE(available, 0);
        QVERIFY(main.acceptForwardedLink(prefix + "first"));
        const QByteArray longest = prefix + QByteArray(512 - prefix.size(), 'b');
        QVERIFY(main.acceptForwardedLink(longest));
        // Two accepted links give two notices although only one link can be waiting, so the app
        // must cope with a take() that returns nothing.
        QTRY_COMPARE(available, 2);
        // A later link replaces one that was not taken; each is handed out once.
        QCOMPARE(runTask(login.take()), QString::fromLatin1(longest));
        QCOMPARE(runTask(login.take()), QString());

        // A later start shows a hidden window.
        QVERIFY(!main.mainWindow()->isVisible());
        main.activate();
        QVERIFY(main.mainWindow()->isVisible());
    }
};

// Uses the variant that creates a GUI application, which the clipboard and the windows above need.
QTEST_MAIN(TestRunnerChannels)
#include "tst_runner_channels.moc"
