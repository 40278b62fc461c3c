// The upload field: what a pick adds, refuses or ignores, how the items' uploads end, and
// the annex ids a form takes from them.
#include "core/api/api_client.h"
#include "core/tst_api_fixture.h"
#include "data/repository_fixture.h"
#include "fake_service.h"
#include "handlers_errand.h"
#include "l10n/app_locale.h"
#include "state/errand.h"
#include "state/session.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/upload_field.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedPrompts;
using velmora::test::runTask;
using Chosen = UploadFieldState::ChosenFile;

namespace {

// Runs the upload field with the real client against a local fake service, so picked files travel
// as actual requests. pick() stores files in next, the field's file source hands them over, and
// the field then refuses them with a toast or adds them and starts their uploads. A pick returns
// while uploads are still running, so tests wait for allSettled() before they read final states.
// The row model is under the model tester throughout. The text here is the toast for files over
// the limit.
const QString kTooLarge = QStringLiteral("文件太大，图片最大 8 MB，其他文件最大 20 MB");

// Encodes a real small picture instead of filler bytes, so the JPG case uploads content that
// matches its name.
QByteArray jpeg()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The stated length can differ from the bytes, as when a file source reports a wrong or unknown
// size. Without one the real size is used.
Chosen file(const QString &name, QByteArray bytes, std::optional<std::int64_t> length = std::nullopt)
{
    // Taken before the bytes are moved into the file below; after the move their size could no
    // longer be relied on.
    const std::int64_t stated = length ? *length : bytes.size();
    return {PickedFile{QString(), name, std::move(bytes)}, stated};
}

} // namespace

class TstUploadField : public QObject {
    Q_OBJECT

    test::TestStore store;
    std::unique_ptr<fake::FakeService> service;
    std::shared_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<UploadFieldState> field;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // What the next pick will return. The file source empties it, so each pick has to fill it
    // again.
    std::vector<Chosen> next;
    // One entry for each call of the change callback, in order, so tests can check both how often
    // it ran and the last list.
    QList<PickedUploads> changes;

    // Can be called again after init(): checks() does so to change the chunk size before it picks.
    void useBoot(Json boot)
    {
        container->overrideWithValue(errandBootProvider, ErrandBoot::fromJson(boot));
    }
    // Waits for the pick itself but not for the uploads it starts.
    void pick(std::vector<Chosen> files)
    {
        next = std::move(files);
        runTask(field->pickFiles());
    }
    // Counts the logged upload calls. A file sent in several chunks makes one call for each chunk.
    int uploadRequests() const
    {
        return int(std::count_if(service->log().cbegin(), service->log().cend(), [](const fake::FakeRequest &r) {
            return r.operation == QLatin1String("user@qel_errand_user_upload");
        }));
    }
    // Failed uploads count as settled too, and an empty field is settled at once.
    bool allSettled() const
    {
        return std::none_of(field->uploads().cbegin(), field->uploads().cend(),
                            [](const auto &u) { return u->uploading(); });
    }

private slots:
    void init()
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        service = std::make_unique<fake::FakeService>();
        QVERIFY(service->start());
        fake::registerDefaultHandlers(*service);
        // The token has to come from the fake service's own accounts; the client sends it through
        // the session factory below.
        const QString token = service->accounts().signIn(QStringLiteral("10001"));
        prompts = std::make_shared<ScriptedPrompts>();
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        const QUrl url = service->baseUrl();
        auto sessions = std::make_shared<test::TokenSessions::Shared>();
        sessions->token = token;
        container->overrideWith(apiClientProvider, [this, url, sessions](Ref &) {
            return std::make_shared<ApiClient>(store, url, nullptr, test::TokenSessions::factory(sessions));
        });
        useBoot(Json{{"chunk_bytes", 65536}});
        field = std::make_unique<UploadFieldState>(*container);
        tester = std::make_unique<QAbstractItemModelTester>(field->rows());
        // The exchange hands the files over and leaves an empty list, so no file is picked twice.
        field->setFileSource([this](bool) -> QCoro::Task<std::vector<Chosen>> { co_return std::exchange(next, {}); });
        changes.clear();
        field->setOnChange([this](const PickedUploads &list) { changes << list; });
    }
    void cleanup()
    {
        // Uploads that are still in the field end before the service goes away.
        QTRY_VERIFY(allSettled());
        // Taken down from the outside in: the tester watches the field's rows, the field uses the
        // container, and the container's client talks to the service.
        tester.reset();
        field.reset();
        container->dispose();
        container.reset();
        service.reset();
    }

    void picksAddWhatFitsAndPasses()
    {
        // With a limit of 9 and 7 files present, two places are left for the five files of the
        // second pick.
        field->setMaxFiles(9);
        std::vector<Chosen> seven;
        for (int i = 0; i < 7; ++i)
            seven.push_back(file(QStringLiteral("f%1.txt").arg(i), "x"));
        pick(seven);
        QCOMPARE(field->uploads().size(), size_t(7));
        // Five more: only the first two fit.
        pick({file("a.txt", "a"), file("b.txt", "b"), file("c.txt", "c"), file("d.txt", "d"), file("e.txt", "e")});
        QCOMPARE(field->uploads().size(), size_t(9));
        QCOMPARE(field->uploads().back()->name, QStringLiteral("b.txt"));
        QVERIFY(!field->canAdd());
        QTRY_VERIFY(allSettled());
        const auto ids = uploadedFileIds(prompts.get(), field->uploads());
        QVERIFY(ids && ids->size() == 9);
        // Index 8 is the ninth and last row, b.txt, which holds a single byte.
        QCOMPARE(field->rows()->data(field->rows()->index(8), UploadRows::StateRole).toInt(), int(UploadRows::Done));
        QCOMPARE(field->rows()->data(field->rows()->index(8), UploadRows::SizeTextRole).toString(),
                 QStringLiteral("1 B"));
    }

    void checks_data()
    {
        QTest::addColumn<bool>("imagesOnly");
        QTest::addColumn<QString>("name");
        // A size of -1 asks for the encoded picture instead of filler bytes.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("stated");
        QTest::addColumn<QString>("toast");
        const qint64 mib = 1024 * 1024;
        QTest::newRow("15 MiB document") << false << "报告.pdf" << 15 * mib << 15 * mib << "";
        // Refused on the stated size alone; the bytes themselves are only ten.
        QTest::newRow("21 MiB stated") << false << "big.zip" << qint64(10) << 21 * mib << kTooLarge;
        // A stated 0 tells nothing about the file, so the size of the bytes that were read
        // decides.
        QTest::newRow("stated 0, 21 MiB read") << false << "big.zip" << 21 * mib << qint64(0) << kTooLarge;
        QTest::newRow("upper-case JPG") << true << "PHOTO.JPG" << qint64(-1) << qint64(0) << "";
        QTest::newRow("HEIC in pictures only") << true << "photo.heic" << qint64(10) << qint64(10)
                                               << "这里只能上传图片";
        // The same file that is refused above: the picture rule applies only when the field takes
        // images only.
        QTest::newRow("HEIC as a file") << false << "photo.heic" << qint64(10) << qint64(10) << "";
    }
    void checks()
    {
        QFETCH(bool, imagesOnly);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(qint64, stated);
        QFETCH(QString, toast);
        field->setImagesOnly(imagesOnly);
        // Large files go in large chunks here, so the test does not wait on hundreds of requests.
        const qint64 chunk = size > 1024 * 1024 ? 1024 * 1024 : 65536;
        useBoot(Json{{"chunk_bytes", chunk}});
        const QByteArray bytes = size < 0 ? jpeg() : QByteArray(qsizetype(size), 'z');
        pick({file(name, bytes, stated)});
        // An accepted file must show no toast at all, so the whole list is compared.
        QCOMPARE(prompts->toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(field->uploads().size(), size_t(toast.isEmpty() ? 1 : 0));
        if (!toast.isEmpty())
            return;
        QCOMPARE(field->uploads().front()->isImage, size < 0);
        QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 30000);
        QVERIFY(field->uploads().front()->annexId);
        // Rounds up to whole chunks: 15 MiB in chunks of 1 MiB makes 15 requests, and 10 bytes in
        // a chunk of 65536 makes one.
        if (size > 0)
            QCOMPARE(uploadRequests(), int((size + chunk - 1) / chunk));
    }

    void singleSlotAndRemoval()
    {
        field->setMaxFiles(1);
        // Keeps the upload in flight long enough to check and remove it while it is still running.
        service->faults().delayMs = 200;
        pick({file("a.txt", "abc")});
        QVERIFY(!field->canAdd());
        // Holds its own pointer to the upload, which is how the test can follow it after the field
        // has dropped it.
        const auto item = field->uploads().front();
        QVERIFY(item->uploading());
        QCOMPARE(changes.size(), 1);
        // Removed while uploading: the button is back, the upload goes on to its end.
        field->remove(0);
        QVERIFY(field->canAdd());
        QCOMPARE(changes.size(), 2);
        QVERIFY(changes.back().empty());
        QTRY_VERIFY(item->annexId.has_value());
        // The end of the removed upload reports a change too, the third after adding and removing,
        // and the list stays empty.
        QTRY_COMPARE(changes.size(), 3);
        QVERIFY(changes.back().empty());
        service->faults().delayMs = 0;
    }

    void failedUploads()
    {
        field->setMaxFiles(1);
        // Stalls a single chunk, which is enough for this small file's upload to end in an error.
        fake::FakeErrands::of(*service).stallNextChunks = 1;
        pick({file("a.txt", "abc")});
        QTRY_VERIFY(field->uploads().front()->error);
        // A failed file keeps its place, so with a limit of 1 nothing can be added until it is
        // removed.
        QVERIFY(!field->canAdd());
        QCOMPARE(prompts->toasts.size(), 1);
        QCOMPARE(field->rows()->data(field->rows()->index(0), UploadRows::StateRole).toInt(), int(UploadRows::Failed));
        // The cancel reaches the service after the error shows, so it is polled for.
        QTRY_COMPARE(fake::FakeErrands::of(*service).cancelledUploads.size(), 1);
    }

    void fileIdsOfTheForm()
    {
        auto done = std::make_shared<PickedUpload>();
        done->annexId = 5;
        // With neither an annex id nor an error, an item counts as still uploading.
        auto uploading = std::make_shared<PickedUpload>();
        auto failed = std::make_shared<PickedUpload>();
        failed->error = std::make_exception_ptr(std::runtime_error("x"));
        // No files give an empty list, which a form can send; none means that the form has to wait
        // or be corrected.
        QCOMPARE(uploadedFileIds(prompts.get(), {}), std::optional<std::vector<std::int64_t>>(std::vector<std::int64_t>{}));
        // Ids are taken item by item, so an upload listed twice gives its id twice.
        QCOMPARE(uploadedFileIds(prompts.get(), {done, done}), std::optional<std::vector<std::int64_t>>({5, 5}));
        QCOMPARE(uploadedFileIds(prompts.get(), {done, uploading}), std::nullopt);
        QCOMPARE(prompts->toasts.back(), QStringLiteral("附件还在上传，请稍候"));
        // A failure outranks an upload in progress, even when the running one comes first in the
        // list.
        QCOMPARE(uploadedFileIds(prompts.get(), {uploading, failed}), std::nullopt);
        QCOMPARE(prompts->toasts.back(), QStringLiteral("上传失败，请删掉后重新添加"));
        for (const char *name : {"a.JPG", "b.jpeg", "c.Png", "d.gif", "e.webp"})
            QVERIFY(isPictureName(QString::fromLatin1(name)));
        // Only the last extension counts, which rules out "b.jpg.exe", and a bare "jpg" without a
        // dot is no extension.
        for (const char *name : {"a.heic", "b.jpg.exe", "jpg", ""})
            QVERIFY(!isPictureName(QString::fromLatin1(name)));
    }
};

QTEST_MAIN(TstUploadField)
#include "tst_upload_field.moc"
