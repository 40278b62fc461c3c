// The message bubbles: 200 mixed rows built and scrolled in the software renderer, the phone
// runs of a long text, and twenty large pictures loading while the UI thread keeps ticking.

#include "quick_bench.h"
#include "core/state/providers.h"
#include "data/bubble_texts.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "ui/bubbles/bubble_content.h"
#include "ui/bubbles/bubble_gallery.h"
#include "ui/bubbles/bubble_images.h"
#include "ui/views.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// The gallery's kinds over and over, each row its own entry.
class MixedRows : public QAbstractListModel {
public:
    // All rows are made up front, so scrolling measures the delegates and not the making of
    // content.
    explicit MixedRows(int count)
    {
        const auto samples = BubbleGalleryModel::samples();
        for (int i = 0; i < count; ++i) {
            auto sample = samples[i % samples.size()];
            // The row number makes each key unique although samples repeat: with 10 samples, rows
            // 2 and 12 share a sample but start with "b2:" and "b12:".
            sample.entry.entryKey = QStringLiteral("b%1:").arg(i) + sample.entry.entryKey;
            m_rows.append(BubbleContent::make(AppLocalizations::of(), sample.entry, sample.mine, sample.read));
        }
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // value() returns a default BubbleContent for a row out of range instead of asserting.
        return role == Qt::UserRole + 1 ? QVariant::fromValue(m_rows.value(index.row())) : QVariant();
    }
    // The role name must match the delegate's required property "bubble", or the rows cannot be
    // created.
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole + 1, "bubble"}}; }

private:
    QList<BubbleContent> m_rows;
};

// The set-up shared by the QML benchmarks. The container is filled and made current before the
// engine exists, and the destructor takes them down in the opposite order. The temporary directory
// is declared first, so it is removed last.
struct Scene {
    QTemporaryDir files;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQmlEngine> engine;
    Scene()
    {
        container = std::make_unique<ProviderContainer>();
        installBubbleGallery(*container, files.path());
        ProviderContainer::setCurrent(container.get());
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        installAvatarImages(*engine);
        installBubbleImages(*engine);
    }
    ~Scene()
    {
        // Reset by hand so that the engine goes while the container is still undisposed and
        // current; left to member destruction, it would go after both steps below.
        engine.reset();
        container->dispose();
        ProviderContainer::setCurrent(nullptr);
    }
};

void scroll200MixedRows(benchmark::State &state)
{
    Scene scene;
    MixedRows rows(200);
    QQmlComponent component(scene.engine.get());
    // With cacheBuffer 0 the list keeps no delegates ready beyond the view, so the cost of
    // building rows falls into the frames that bring them in.
    component.setData("import QtQuick\nimport Velmora.Ui\n"
                      "ListView { width: 720; height: 900; cacheBuffer: 0\n"
                      "  delegate: MessageRow { required property bubbleContent bubble\n"
                      "    width: ListView.view.width; content: bubble; listWidth: width; windowWidth: 720 } }",
                      QUrl());
    // The model is passed as an initial property, so the list has it from creation. rows is
    // declared earlier and therefore outlives the list.
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject *>(&rows)}}));
    auto *list = qobject_cast<QQuickItem *>(root.get());
    if (!list) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    QQuickWindow window;
    window.resize(720, 900);
    // This sets only the visual parent; root still owns the list.
    list->setParentItem(window.contentItem());
    window.show();
    double frames = 0;
    double totalMs = 0;
    double worstMs = 0;
    for (auto _ : state) {
        // Going back to the top and drawing once happens before the frame timer starts, so the
        // jump from the previous pass is not counted as a scroll frame.
        list->setProperty("contentY", 0);
        (void)window.grabWindow();
        // The furthest contentY for a 900-high view. ListView estimates contentHeight from the
        // rows it has built, so this is an estimate taken at the top. A height of 20000 gives
        // 19100, which is 478 steps of 40.
        const double end = list->property("contentHeight").toDouble() - 900;
        for (double y = 0; y < std::max(end, 0.0); y += 40) {
            QElapsedTimer frame;
            frame.start();
            list->setProperty("contentY", y);
            // Pending events run inside the timed span, so work the scroll has queued counts
            // towards this frame.
            QCoreApplication::processEvents();
            (void)window.grabWindow(); // renders one frame
            const double ms = double(frame.nsecsElapsed()) / 1e6;
            totalMs += ms;
            worstMs = std::max(worstMs, ms);
            ++frames;
        }
    }
    state.counters["frames"] = frames;
    // The sums run over all passes, and the guard covers content shorter than the view, where no
    // frame is timed. 400 frames in 2000 ms give 5 ms per frame and 200 fps.
    state.counters["ms_per_frame"] = frames > 0 ? totalMs / frames : 0;
    state.counters["worst_frame_ms"] = worstMs;
    state.counters["fps"] = totalMs > 0 ? frames * 1000.0 / totalMs : 0;
}

void phoneSegments5000(benchmark::State &state)
{
    QString text;
    const QString chunk = QStringLiteral("请在周六上午十点前联系物业 138 0013 8000 或 010-62345678，谢谢！");
    while (text.size() < 5000)
        text += chunk;
    // Whole chunks overshoot 5000, so the excess is cut. Each character here is one UTF-16 unit,
    // which lets size() stand for code points below.
    text.truncate(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(phoneSegments(text));
    state.counters["code_points"] = double(text.size());
}

void twentyLargePictures(benchmark::State &state)
{
    Scene scene;
    const QString path = scene.files.filePath(QStringLiteral("large.jpg"));
    {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 4000, 3000);
        g.setColorAt(0, Qt::darkCyan);
        g.setColorAt(1, Qt::yellow);
        p.fillRect(image.rect(), g);
        // Painting must end before the image is saved. The enclosing block then frees the 48 MB of
        // pixels before anything is timed.
        p.end();
        image.save(path, "JPG", 85);
    }
    // Percent-encoding turns the slashes of the path into %2F, so the whole path travels as a
    // single part of the image URL.
    const QString source = QStringLiteral("image://bubble/") + QString::fromUtf8(QUrl::toPercentEncoding(path));
    double worstStallMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        QQmlComponent component(scene.engine.get());
        // cache: false stops the twenty images from sharing one decoded picture, and asynchronous:
        // true moves the loading off the UI thread.
        component.setData("import QtQuick\nRepeater { property string picture; model: 20\n"
                          "  Image { asynchronous: true; cache: false; width: 200; height: 150\n"
                          "    sourceSize.width: 400; source: picture } }",
                          QUrl());
        QQuickWindow window;
        window.resize(400, 300);
        QQuickItem holder(window.contentItem());
        std::unique_ptr<QObject> repeater(component.createWithInitialProperties({{"picture", source}}));
        auto *r = qobject_cast<QQuickItem *>(repeater.get());
        if (!r) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        // A Repeater creates its items as siblings under its own parent, so the images appear
        // among the children of holder.
        r->setParentItem(&holder);
        window.show();
        // A 1 ms tick on the UI thread: the longest gap between ticks is the longest stall.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double stall = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        // The handler uses locals by reference; tick is declared after them and so is destroyed
        // first.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, double(now - last) / 1e6);
            last = now;
        });
        tick.start(1);
        const auto ready = [&] {
            int done = 0;
            // Status 1 is Image.Ready. The Repeater is a child of holder too, but it has no status
            // property, reads as 0 and is not counted.
            for (QQuickItem *image : holder.childItems())
                done += image->property("status").toInt() == 1 ? 1 : 0;
            return done >= 20;
        };
        bench::spinUntil(ready);
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        worstStallMs = std::max(worstStallMs, stall);
    }
    // Load time is the mean over the passes, while the stall is the worst of them all, so one bad
    // pass stays visible.
    state.counters["load_ms"] = totalMs / double(state.iterations());
    state.counters["longest_ui_stall_ms"] = worstStallMs;
}

} // namespace

// Without a fixed count the library picks the number of iterations; the two heavy scenes below are
// held to 2.
BENCHMARK(phoneSegments5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(scroll200MixedRows)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(twentyLargePictures)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    return velmora::bench::runQuickBenchmarks(argc, argv, [] {
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        // A fixed language keeps the texts, and with them the row heights, independent of the
        // machine's locale.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
    });
}
