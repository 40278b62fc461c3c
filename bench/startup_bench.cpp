// Cold start: from starting the process to the first frame of its main window, for the
// client (velmora) and for an empty Qt Quick window of the same size started the same way
// (this program run with --empty-window, which links nothing but Qt Quick). Both run with
// the same environment, in a private profile and runtime folder, and report their first
// frame on the monotonic clock; teardown is not counted.
#include "first_frame_exit.h"

#include <QByteArray>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

const char *gSelf = nullptr;

QTemporaryDir &profile()
{
    static QTemporaryDir dir;
    return dir;
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = profile().path();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Seconds from starting the program to its first frame; throws when it reports none.
double secondsToFirstFrame(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(childEnvironment());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(arguments);
    const auto start = std::chrono::steady_clock::now();
    process.start();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("the program did not finish");
    const QByteArray out = process.readAllStandardOutput();
    const qsizetype at = out.indexOf("first-frame ");
    if (at < 0)
        throw std::runtime_error("no first frame reported");
    const long long frame = out.mid(at + 12).split('\n').first().toLongLong();
    const long long begun =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    return static_cast<double>(frame - begun) / 1e9;
}

void measure(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    for (auto _ : state) {
        try {
            state.SetIterationTime(secondsToFirstFrame(program, arguments));
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

void BM_StartEmptyWindow(benchmark::State &state)
{
    measure(state, QString::fromLocal8Bit(gSelf), {QStringLiteral("--empty-window")});
}

void BM_StartMainWindow(benchmark::State &state)
{
        const QString runner = QFileInfo(QString::fromLocal8Bit(gSelf)).absolutePath() + QStringLiteral("/" VELMORA_RUNNER_PATH);
    measure(state, runner, {QStringLiteral("--exit-after-first-frame")});
}

BENCHMARK(BM_StartEmptyWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline: an empty Qt Quick window, placed and shown as the client's main window is.
int runEmptyWindow(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 720; visible: false }");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    window->setGeometry(10, 10, 1280, 720);
    velmora::runner::exitAfterFirstFrame(window);
    window->show();
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--empty-window") == 0)
        return runEmptyWindow(argc, argv);
    gSelf = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
