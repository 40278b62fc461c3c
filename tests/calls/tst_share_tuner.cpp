// The screen share's presets and tuner over a scripted sender: sizes from statistics, the
// even downscale, one write per change, the active flag, layers, pacing and stopping.
#include "calls/share_tuner.h"
#include "core/time/clock.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// A sender held in memory. A successful write replaces the parameters as a whole, and the
// statistics are whatever the test put into reports, so each test decides what the tuner measures.
struct TunedSender final : RtpSender {
    QCoro::Task<> replaceTrack(std::shared_ptr<MediaTrack>) override { co_return; }
    Json parameters() const override { return params; }
    QCoro::Task<> setParameters(Json next) override
    {
        // Counted before the refusal, so a failed write shows as an attempt without a write. The
        // old parameters stay in place when it throws.
        ++attempts;
        if (refuse)
            throw std::runtime_error("refused");
        params = std::move(next);
        ++writes;
        co_return;
    }
    QCoro::Task<std::vector<StatsReport>> stats() override { co_return reports; }

    // Reports pile up until the test clears them; a changed size therefore needs reports.clear()
    // first. The rid is set only for a simulcast layer.
    void report(int w, int h, const char *reason = "none", const char *rid = nullptr)
    {
        Json values{{"frameWidth", w}, {"frameHeight", h}, {"qualityLimitationReason", reason}};
        if (rid)
            values["rid"] = rid;
        reports.push_back(StatsReport{QStringLiteral("out"), QStringLiteral("outbound-rtp"), values});
    }
    // Gives a copy, so reading through it cannot alter what the tuner finds on its next step.
    Json encoding(int i = 0) const { return params["encodings"][std::size_t(i)]; }

    // The two zeros are there for the preset test, which expects the tuner to drop them. The
    // active flag starts true, so a tuner that leaves it alone is told from one that clears it.
    Json params = Json{{"encodings", Json::array({Json{{"active", true}, {"ssrc", 0}, {"minBitrate", 0}}})}};
    std::vector<StatsReport> reports;
    bool refuse = false;
    int writes = 0;
    int attempts = 0;
};

// The tuner holds pointers into this rig through the clock and its callbacks. It is declared last
// and so is destroyed first, while clock and log still exist.
struct TunerRig {
    FakeClock clock;
    std::shared_ptr<TunedSender> sender = std::make_shared<TunedSender>();
    QStringList logged;
    std::shared_ptr<ShareTuner> tuner;

    explicit TunerRig(bool ownsActive = true)
    {
        ShareTuner::Options options;
        options.clock = &clock;
        options.ownsActive = ownsActive;
        // No display size is on offer, so the only source of a captured size is the sender's
        // statistics.
        options.displaySize = [](const RtpSender &) { return std::optional<QSizeF>(); };
        options.log = [this](const QString &line) { logged << line; };
        // The tuner gets a function and not the sender itself, so assigning rig.sender later is
        // enough to give it another one.
        tuner = ShareTuner::create([this] { return std::static_pointer_cast<RtpSender>(sender); }, std::move(options));
    }
    // Waits until the tuner has no step running. The result is passed as a parameter because
    // parameters are kept in the coroutine's own frame, while captures would stay behind in the
    // temporary lambda.
    void settle() { runTask([](SharedResult<> idle) -> QCoro::Task<> { co_await idle; }(tuner->idle())); }
    void apply(std::optional<ShareEncoding> target)
    {
        // Setting the target only starts the work; the wait makes its writes visible to the checks
        // that follow.
        tuner->apply(target);
        settle();
    }
};

} // namespace

// Time passes only through clock.advance(), and each advance is followed by settle(), so the timed
// steps run without any real waiting.
class TestShareTuner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presetsAndTheirCaptureRates()
    {
        // The fields in order are the target side, frames per second, bits per second, a flag that
        // only Smooth sets, and the active flag taken from the second argument of of().
        QCOMPARE(ShareEncoding::of(ShareQuality::Auto), (ShareEncoding{1920, 15, 2'500'000, false, true}));
        QCOMPARE(ShareEncoding::of(ShareQuality::High), (ShareEncoding{2560, 15, 4'000'000, false, true}));
        QCOMPARE(ShareEncoding::of(ShareQuality::Smooth, false), (ShareEncoding{1280, 30, 2'500'000, true, false}));
        QCOMPARE(ShareEncoding::of(ShareQuality::Saver), (ShareEncoding{1280, 5, 600'000, false, true}));
        QCOMPARE(shareCaptureFrameRate(ShareQuality::Auto), 15);
        // Saver is captured at 15 frames although it sends 5; the lower rate is applied by the
        // encoding alone.
        QCOMPARE(shareCaptureFrameRate(ShareQuality::Saver), 15);
        QCOMPARE(shareCaptureFrameRate(ShareQuality::Smooth), 30);
        QCOMPARE(shareQualityOrAuto(QStringLiteral("smooth")), ShareQuality::Smooth);
        // An unknown or null name falls back to Auto and is not an error.
        QCOMPARE(shareQualityOrAuto(QStringLiteral("ultra")), ShareQuality::Auto);
        QCOMPARE(shareQualityOrAuto(QString()), ShareQuality::Auto);
        QCOMPARE(shareQualityDescription(ShareQuality::Auto, true),
                 QStringLiteral("推荐。1080P，文字清晰，网络差时先降低帧率"));
        QCOMPARE(shareQualityDescription(ShareQuality::Saver, false),
                 QStringLiteral("720p at 5 frames per second, for poor networks"));
    }

    void evenScaleKeepsBothSidesEven_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("factor");
        QTest::newRow("fits") << QSizeF(1920, 1080) << 1920.0 << 1.0;
        // 1920 / 1280 is 1.5 and 1080 / 1.5 is 720, so the first target side already gives two
        // even sides.
        QTest::newRow("1080p to 720p") << QSizeF(1920, 1080) << 1280.0 << 1.5;
        // 683×384 and 682×383 have an odd side: the third lower target side is taken.
        QTest::newRow("odd sides") << QSizeF(1366, 768) << 683.0 << 1366.0 / 680.0;
    }
    void evenScaleKeepsBothSidesEven()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, target);
        QFETCH(double, factor);
        const double r = evenScale(size, target);
        QCOMPARE(r, factor);
        // The casts cut off fractions, so the sides are judged as whole pixels: 768 / (1366 / 680)
        // is about 382.3 and counts as 382.
        QCOMPARE(static_cast<long long>(size.width() / r) % 2, 0);
        QCOMPARE(static_cast<long long>(size.height() / r) % 2, 0);
    }

    void aMeasured1080pCaptureGetsThePreset()
    {
        TunerRig auto_;
        // Reported before the target is set, so the first step already knows the size and can
        // write a scale.
        auto_.sender->report(1920, 1080);
        auto_.apply(ShareEncoding::of(ShareQuality::Auto));
        // A capture that fits is written with an explicit factor of 1.0, unlike an unmeasured one,
        // which gets no factor.
        QCOMPARE(auto_.sender->encoding()["scaleResolutionDownBy"].get<double>(), 1.0);
        QCOMPARE(auto_.sender->encoding()["maxFramerate"].get<int>(), 15);
        QCOMPARE(auto_.sender->encoding()["maxBitrate"].get<int>(), 2'500'000);
        // The preference belongs to the parameters as a whole, not to one encoding.
        QVERIFY(auto_.sender->params["degradationPreference"] == Json("maintain-resolution"));
        // Zeros the platform refuses are left unset.
        QVERIFY(!auto_.sender->encoding().contains("ssrc"));
        QVERIFY(!auto_.sender->encoding().contains("minBitrate"));

        TunerRig saver;
        saver.sender->report(1920, 1080);
        saver.apply(ShareEncoding::of(ShareQuality::Saver));
        // 1920 / 1280 gives 1.5, the same factor as in the even scale table.
        QCOMPARE(saver.sender->encoding()["scaleResolutionDownBy"].get<double>(), 1.5);
        QCOMPARE(saver.sender->encoding()["maxFramerate"].get<int>(), 5);
        QCOMPARE(saver.sender->encoding()["maxBitrate"].get<int>(), 600'000);
    }

    void measuringSkipsShrunkFramesAndJitter()
    {
        TunerRig rig;
        rig.sender->report(1920, 1080, "bandwidth");
        rig.apply(ShareEncoding::of(ShareQuality::Smooth));
        QVERIFY(!rig.tuner->capturedSize()); // the encoder shrank it: no size learnt
        // Without a known size no factor can be worked out, so the key stays away.
        QVERIFY(!rig.sender->encoding().contains("scaleResolutionDownBy"));

        // Sizes as measured before any downscale was written.
        TunerRig fresh;
        fresh.tuner->apply(ShareEncoding::of(ShareQuality::Auto));
        fresh.settle();
        fresh.sender->report(2560, 1440);
        // Measuring directly, with no step in between, writes nothing. That keeps the sender free
        // of a factor, and each size below counts as reported.
        runTask(fresh.tuner->measureCapture(fresh.sender));
        QCOMPARE(*fresh.tuner->capturedSize(), QSizeF(2560, 1440));
        // Clears the old report first, so each measurement sees just the one size given.
        const auto measure = [&](int w, int h) {
            fresh.sender->reports.clear();
            fresh.sender->report(w, h);
            runTask(fresh.tuner->measureCapture(fresh.sender));
            return *fresh.tuner->capturedSize();
        };
        // 2600 / 2560 is about 1.6 % more, so the stored size stays. 2700 below is about 5.5 %
        // more and replaces it.
        QCOMPARE(measure(2600, 1462), QSizeF(2560, 1440)); // under 3 %
        QCOMPARE(measure(9000, 5000), QSizeF(2560, 1440)); // beyond any display
        QCOMPARE(measure(2700, 1518), QSizeF(2700, 1518));
    }

    void aDownscaledReportCountsAtItsCapturedSize()
    {
        TunerRig rig;
        rig.sender->report(2560, 1440);
        // The factor written is 2560 / 1920, about 1.33, which also takes 1440 to an even 1080.
        rig.apply(ShareEncoding::of(ShareQuality::Auto)); // written: 2560 → 1920
        const double scale = rig.sender->encoding()["scaleResolutionDownBy"].get<double>();
        rig.sender->reports.clear();
        // Multiplied by the factor, this is 2560 by 1440 again. Taken at face value it would look
        // like a smaller capture, and the next step would wrongly drop the downscale.
        rig.sender->report(1920, 1080); // what the encoder now sends
        runTask(rig.tuner->measureCapture(rig.sender));
        QCOMPARE(*rig.tuner->capturedSize(), QSizeF(1920 * scale, 1080 * scale));
    }

    void unchangedStepsWriteOnceAndAFailedWriteIsRetried()
    {
        TunerRig rig;
        rig.sender->report(1920, 1080);
        rig.apply(ShareEncoding::of(ShareQuality::Auto));
        QCOMPARE(rig.sender->writes, 1);
        // The step runs and arrives at the same values, so it does not even attempt a write. With
        // a known size, steps are five seconds apart.
        rig.clock.advance(5s); // the next step, size known
        rig.settle();
        QCOMPARE(rig.sender->attempts, 1);

        // The refused write is logged and leaves the sender at the values of Auto.
        rig.sender->refuse = true;
        rig.apply(ShareEncoding::of(ShareQuality::Saver));
        QCOMPARE(rig.sender->attempts, 2);
        QCOMPARE(rig.logged.size(), 1);
        QVERIFY(rig.logged.first().startsWith(QStringLiteral("Share tuning: ")));
        // The next timed step has to try again without a new apply(), which works only if a failed
        // write is not remembered as done.
        rig.sender->refuse = false;
        rig.clock.advance(5s);
        rig.settle();
        QCOMPARE(rig.sender->writes, 2);
        QCOMPARE(rig.sender->encoding()["maxFramerate"].get<int>(), 5);
    }

    void pausedLayersFollowOwnership()
    {
        TunerRig owner;
        owner.apply(ShareEncoding::of(ShareQuality::Auto, false));
        QVERIFY(owner.sender->encoding()["active"] == Json(false));

        // Without ownership the target's active flag is not written, so the sender keeps the true
        // it started with.
        TunerRig conference(false);
        conference.apply(ShareEncoding::of(ShareQuality::Auto, false));
        QVERIFY(conference.sender->encoding()["active"] == Json(true));
    }

    void simulcastLayersShareTheBitrate()
    {
        TunerRig rig;
        // The layers are not in order of size, so shares given out by position instead of by rid
        // would fail.
        rig.sender->params = Json{{"encodings", Json::array({Json{{"rid", "f"}}, Json{{"rid", "q"}}, Json{{"rid", "h"}}})}};
        rig.sender->report(1920, 1080, "none", "f");
        rig.apply(ShareEncoding::of(ShareQuality::Auto));
        // A layer's share is the bitrate divided by the square of its downscale: 2,500,000 / 16 is
        // 156,250 for q and 2,500,000 / 4 is 625,000 for h.
        QCOMPARE(rig.sender->encoding(0)["maxBitrate"].get<int>(), 2'500'000); // f
        QCOMPARE(rig.sender->encoding(1)["maxBitrate"].get<int>(), 156'250);   // q
        QCOMPARE(rig.sender->encoding(2)["maxBitrate"].get<int>(), 625'000);   // h
        QCOMPARE(rig.sender->encoding(1)["scaleResolutionDownBy"].get<double>(), 4.0);

        rig.apply(ShareEncoding::of(ShareQuality::Saver));
        // 600,000 / 16 would be 37,500 for q, so a lower limit of 150,000 takes hold. For h,
        // 600,000 / 4 is exactly 150,000.
        QCOMPARE(rig.sender->encoding(1)["maxBitrate"].get<int>(), 150'000);
        QCOMPARE(rig.sender->params["encodings"][2]["maxBitrate"].get<int>(), 150'000);
        QCOMPARE(rig.sender->params["encodings"][0]["maxBitrate"].get<int>(), 600'000);
    }

    void pacingPauseAndStop()
    {
        TunerRig rig;
        rig.apply(ShareEncoding::of(ShareQuality::Auto)); // no size yet: every second
        rig.clock.advance(1s);
        rig.settle();
        // The report arrives only after the first timed step, so the size can come from no step
        // but the next one.
        rig.sender->report(1920, 1080);
        rig.clock.advance(1s);
        rig.settle();
        QCOMPARE(*rig.tuner->capturedSize(), QSizeF(1920, 1080)); // measured on the second step

        // Pausing cancels the timer but does not undo the last write; the sender keeps the bitrate
        // of Auto.
        rig.apply(std::nullopt); // paused: no timer, parameters kept
        QCOMPARE(rig.clock.pendingTimers(), 0);
        QCOMPARE(rig.sender->encoding()["maxBitrate"].get<int>(), 2'500'000);

        // Stopping is final: the later apply() sets no target, writes nothing and starts no timer,
        // so the frame rate is still the 15 of Auto.
        rig.tuner->stop();
        rig.apply(ShareEncoding::of(ShareQuality::Saver));
        QVERIFY(!rig.tuner->target());
        QCOMPARE(rig.sender->encoding()["maxFramerate"].get<int>(), 15);
        QCOMPARE(rig.clock.pendingTimers(), 0);
    }

    void aNewSenderStartsAfresh()
    {
        TunerRig rig;
        rig.sender->report(1920, 1080);
        rig.apply(ShareEncoding::of(ShareQuality::Auto));
        auto replacement = std::make_shared<TunedSender>();
        replacement->report(1920, 1080);
        // The tuner's function reads this member, so the next step gets the new sender, whose
        // parameters are still the untouched defaults.
        rig.sender = replacement;
        rig.apply(ShareEncoding::of(ShareQuality::Auto));
        QCOMPARE(replacement->writes, 1); // same values, but the signature was of the old sender
    }
};

QTEST_GUILESS_MAIN(TestShareTuner)
#include "tst_share_tuner.moc"
