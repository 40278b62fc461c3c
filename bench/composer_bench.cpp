// The composer: one keystroke in a long draft with chips, through the document binding and
// the derived values; and pasting 20 pictures, with the longest stall of the UI thread
// until they are drawn.

#include "quick_bench.h"
#include "core/state/providers.h"
#include "pages/conversation_page/composer/composer_document.h"
#include "pages/conversation_page/composer/composer_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// A window with a bare text field bound to a composer.
struct Field {
    // Members are destroyed in reverse order, so the binding goes before the composer it points
    // to, and the composer before the container it was built from.
    ProviderContainer container;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *edit = nullptr;
    std::unique_ptr<ComposerState> composer;
    std::unique_ptr<ComposerDocumentBinding> binding;

    Field()
    {
        QQmlComponent component(&engine);
        // The source is inline and needs only QtQuick, so the component can be created right after
        // setData, with no wait for loading.
        component.setData("import QtQuick\nTextEdit { width: 700; textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap }",
                          QUrl());
        edit = qobject_cast<QQuickItem *>(component.create());
        window = std::make_unique<QQuickWindow>();
        window->resize(720, 900);
        // This sets the visual parent only. The item has no owner but Field, whose destructor
        // deletes it while the window and the engine still exist.
        edit->setParentItem(window->contentItem());
        window->show();
        composer = std::make_unique<ComposerState>(container);
        binding = std::make_unique<ComposerDocumentBinding>();
        binding->setDocument(edit->property("textDocument").value<QQuickTextDocument *>());
        binding->setComposer(composer.get());
    }
    ~Field() { delete edit; }
    QTextDocument *document() const { return binding->textDocument(); }
    // grabWindow renders the scene and reads it back before it returns, so the cost of drawing
    // falls inside this call. The image itself is dropped.
    void frame() { window->grabWindow(); }
};

// Repeats a 13-character phrase past the wanted length and cuts the rest: for 5,000 it appends 385
// times, reaching 5,005, then drops five. size() counts UTF-16 units, which equal code points here
// because the phrase has no surrogate pairs; with an emoji in it the cut could split one.
QString draftText(int codePoints)
{
    QString out;
    const QString word = QStringLiteral("楼下花店今天有新到的绣球 ");
    while (out.size() < codePoints)
        out += word;
    out.truncate(codePoints);
    return out;
}

// Each iteration edits the text document as typing would, reports the change to the binding and
// reads a derived value. The inserted characters stay, so the draft grows by one per iteration.
void keystrokeIn5000WithChips(benchmark::State &state)
{
    Field field;
    const QString text = draftText(5000);
    std::vector<ComposerItem> chips;
    for (int i = 0; i < 20; ++i)
        chips.push_back(ComposerItem::fromFileBytes(QStringLiteral("文件%1.pdf").arg(i), QByteArray(1024, 'x')));
    // The draft goes in as two halves of 2,500 characters, with the 20 chips added between them.
    field.composer->setContent(text.left(2500));
    field.composer->addItems(chips);
    field.composer->model().replaceSelection(text.mid(2500));
    field.composer->setContent(field.composer->model().text());
    // The position alternates between 1200 and 1201, well inside the first half, so the edit stays
    // in the middle of the text and not at its end.
    int at = 1200;
    for (auto _ : state) {
        QTextCursor cursor(field.document());
        cursor.setPosition(at);
        cursor.insertText(QStringLiteral("好"));
        // The binding is told the position just past the new character: an insertion at 1200
        // reports 1201.
        field.binding->fieldChanged(at + 1, at + 1, at + 1);
        // Reading longest() here makes its computation part of the keystroke's cost, and
        // DoNotOptimize keeps the compiler from dropping the result.
        benchmark::DoNotOptimize(field.composer->longest());
        at = at == 1200 ? 1201 : 1200;
    }
    // Read back from the composer, so the report shows what it really held at the end.
    state.counters["chips"] = field.composer->itemCount();
    state.counters["longest"] = field.composer->longest();
}

void paste20Pictures(benchmark::State &state)
{
    // The files are written once, outside the timed loop, and the directory must outlive every
    // paste that reads them.
    QTemporaryDir dir;
    QStringList files;
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(QColor(0x88, 0xaa, 0xcc));
    for (int i = 0; i < 20; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        photo.save(path, "JPG", 85);
        files << path;
    }
    double longest = 0;
    for (auto _ : state) {
        Field field;
        // Draws a first frame before the clock starts, so that showing the window is not taken for
        // a stall of the paste.
        field.frame();
        field.composer->setClipboardReader([files]() -> QCoro::Task<std::optional<ClipboardItems>> {
            co_return ClipboardItems{files, std::nullopt};
        });
        // The longest gap between two turns of the event loop while the paste lands and
        // the chips are drawn.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 stall = 0;
        QTimer probe;
        // A blocked event loop delays this timeout, so the gap since the previous one is the
        // stall: turns at 12 and 57 ms give 45. An idle loop still shows about 1 ms, the timer's
        // interval.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            stall = std::max(stall, now - last);
            last = now;
        });
        probe.start(1);
        bool done = false;
        // The composer and the flag are parameters, not captures, because the lambda object is
        // gone after this statement while the coroutine may still be suspended. Parameters are
        // copied into the coroutine's frame; captures would dangle.
        auto paste = [](ComposerState *composer, bool *done) -> QCoro::Task<> {
            co_await composer->pasteTask();
            *done = true;
        }(field.composer.get(), &done);
        velmora::bench::spinUntil([&] { return done; });
        // Drawing from a timer puts the frame inside the event loop, where the probe sees it as a
        // gap.
        QTimer::singleShot(0, [&] { field.frame(); });
        velmora::bench::spinUntil([&] { return clock.elapsed() - last > 0 && clock.elapsed() > 200; });
        probe.stop();
        // Adds the gap still open since the last timeout, which no further timeout will report.
        stall = std::max(stall, clock.elapsed() - last);
        longest = std::max(longest, double(stall));
        if (field.composer->itemCount() != 20)
            state.SkipWithError("not all pictures were added");
    }
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

// Without a fixed iteration count the library may call the function several times to find one, and
// each call builds a new field and draft.
BENCHMARK(keystrokeIn5000WithChips)->Unit(benchmark::kMicrosecond);
BENCHMARK(paste20Pictures)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return velmora::bench::runQuickBenchmarks(argc, argv);
}
