// The capture sources: strict ids, change events from two listings, and (with an X display)
// the window tree of a desktop without a window manager.
#include "calls/capture_sources.h"
#include "support/test_support.h"

#include <QImage>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Stands in for a desktop: a test sets now, and known holds what the last listing or refresh saw.
// refresh() reports the difference between the two, so list() has to come first if the windows
// already there are not to be reported as added.
class ListedSources final : public CaptureSources {
public:
    QList<CaptureSource> now;
    QList<CaptureSource> known;
    QCoro::Task<QList<CaptureSource>> list(QSize) override
    {
        // A listing sets the baseline for the next refresh and sends no events itself.
        known = now;
        QList<CaptureSource> listed = now; // co_return moves what it is given
        co_return listed;
    }
    QCoro::Task<> refresh() override
    {
        // Takes the old baseline and stores the new one in a single step, so a second refresh
        // without a change compares equal lists and reports nothing.
        const QList<CaptureSource> before = std::exchange(known, now);
        report(before, now);
        co_return;
    }
};

CaptureSource windowSource(const char *id, const char *name, const char *thumb = "")
{
    return CaptureSource{QString::fromLatin1(id), QString::fromUtf8(name), QByteArray(thumb), CaptureSourceType::window};
}

// A window made straight on the X server, named and mapped, gone with the object.
struct XWindow {
    xcb_connection_t *c = nullptr;
    xcb_window_t id = 0;
    // Without a usable display the constructor stops early and id stays 0, which the test checks
    // before using the window.
    explicit XWindow(const QByteArray &name)
    {
        // xcb_connect never returns null. Even a failed connection is an object that must be given
        // back with xcb_disconnect, which the destructor does.
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 10, 10, 200, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        auto atom = [this](const char *n) {
            // The 0 asks the server to create the atom if it does not exist yet, which may be so
            // where no window manager has used it. The reply belongs to the caller and is freed
            // after the atom is read.
            xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(n)), n), nullptr);
            const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(r);
            return a;
        };
        // The format of 8 bits makes the length a count of bytes, which is what size() gives for
        // UTF-8 text. An empty name sets an empty property.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(name.size()), name.constData());
        xcb_map_window(c, id);
        // Requests are only queued until now. The test lists the windows over another connection,
        // which could miss this one if the server had not handled the requests first.
        xcb_aux_sync();
    }
    // The server handles the requests of a connection in order, so once this reply is here the
    // earlier ones are done. The answer itself is of no interest and is freed.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    ~XWindow()
    {
        if (c) {
            if (id) {
                xcb_destroy_window(c, id);
                xcb_aux_sync();
            }
            xcb_disconnect(c);
        }
    }
};

} // namespace

class TestCaptureSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idsParseStrictly_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("ok");
        QTest::newRow("screen") << QStringLiteral("screen:1") << true;
        QTest::newRow("window") << QStringLiteral("window:4194305") << true;
        QTest::newRow("sign") << QStringLiteral("window:-1") << false;
        QTest::newRow("space") << QStringLiteral("screen: 1") << false;
        QTest::newRow("hex") << QStringLiteral("window:0x400001") << false;
        // 4294967296 is one more than the largest 32-bit number, 4294967295. It must be refused
        // and not wrap round to window 0.
        QTest::newRow("beyond 32 bits") << QStringLiteral("window:4294967296") << false;
        QTest::newRow("other kind") << QStringLiteral("tab:1") << false;
        QTest::newRow("trailing") << QStringLiteral("screen:1\n") << false;
    }
    void idsParseStrictly()
    {
        QFETCH(QString, id);
        QFETCH(bool, ok);
        CaptureSourceType type{};
        std::uint64_t number = 0;
        QCOMPARE(parseCaptureSourceId(id, &type, &number), ok);
    }

    void aRefreshReportsWhatChanged()
    {
        ListedSources sources;
        QStringList seen;
        auto added = sources.added().listen([&](const CaptureSource &s) { seen << "added " + s.id; });
        auto removed = sources.removed().listen([&](const QString &id) { seen << "removed " + id; });
        auto renamed = sources.renamed().listen([&](const CaptureSource &s) { seen << "renamed " + s.name; });
        auto thumbs = sources.thumbnailChanged().listen([&](const CaptureSource &s) { seen << "thumb " + s.id; });
        sources.now = {windowSource("window:1", "笔记", "a"), windowSource("window:2", "终端", "b")};
        runTask(sources.list(QSize(320, 180)));
        runTask(sources.refresh());
        QCOMPARE(seen, QStringList()); // nothing changed
        sources.now = {windowSource("window:2", "终端 2", "c"), windowSource("window:3", "浏览器")};
        // Against the baseline, window 2 has a new name and a new thumbnail, 3 is new and 1 is
        // gone. All four listeners write to one list, so the order counts too: the removal comes
        // last, although window 1 stood first.
        runTask(sources.refresh());
        QCOMPARE(seen, (QStringList{"renamed 终端 2", "thumb window:2", "added window:3", "removed window:1"}));
    }

    void windowsWithoutAWindowManager()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display");
        XWindow notes(QByteArrayLiteral("栖木邻里 笔记"));
        // The braces matter: with round ones this line would declare a function and make no
        // window.
        XWindow unnamed{QByteArray()};
        QVERIFY(notes.id);
        const QList<X11Window> windows = x11Windows();
        auto listed = [&](std::uint32_t id) {
            return std::any_of(windows.begin(), windows.end(), [id](const X11Window &w) { return w.id == id; });
        };
        QVERIFY(listed(notes.id));
        QVERIFY(!listed(unnamed.id)); // no name: nothing to offer
        for (const X11Window &w : windows)
            if (w.id == notes.id)
                QCOMPARE(w.name, QStringLiteral("栖木邻里 笔记"));

        auto sources = x11CaptureSources();
        // The size is an upper limit for the thumbnails, which the last check tests on the decoded
        // image.
        const QList<CaptureSource> all = runTask(sources->list(QSize(320, 180)));
        const QString id = QStringLiteral("window:%1").arg(notes.id);
        auto it = std::find_if(all.begin(), all.end(), [&](const CaptureSource &s) { return s.id == id; });
        QVERIFY(it != all.end());
        // These are the first four bytes of the PNG signature, so the thumbnail is an encoded file
        // and not raw pixels.
        QVERIFY(it->thumbnail.startsWith("\x89PNG"));
        const QImage thumbnail = QImage::fromData(it->thumbnail);
        QVERIFY(thumbnail.width() <= 320 && thumbnail.height() <= 180);
    }
};

QTEST_GUILESS_MAIN(TestCaptureSources)
#include "tst_capture_sources.moc"
