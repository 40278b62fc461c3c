// Avatar and licence uploads against the fake service: slicing at the limits, the service's
// offsets (resend, skip, stall, whole without an annex), the cancel after every failure, and a
// caller that goes away between chunks.
#include "core/api/api_exception.h"
#include "data/applications_repository.h"
#include "handlers_certification.h"
#include "support/signed_in_api.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Avatar chunks and avatar cancels share this one operation, while licences cancel through an
// operation of their own. Code that counts avatar chunks therefore has to look at the body as well
// as the operation name.
const QString kAvatarOp = QStringLiteral("user@qel_service_user_avatar_upload");
const QString kLicenseOp = QStringLiteral("user@qel_service_user_license_upload");
const QString kLicenseCancelOp = QStringLiteral("user@qel_service_user_license_cancel");

// The i / 977 term keeps slices distinguishable. 262'144 is a multiple of 256, so i * 131 alone
// would give every full chunk the same bytes and a wrong offset would go unnoticed. With it, byte
// 0 is 0 but byte 262'144 is 268 & 0xFF = 12.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// The SignedInApi base is constructed before the repository member, so the repository can be built
// on its api.
struct UploadRig : test::SignedInApi {
    ApplicationsRepository repository{api};
    UploadRig() : SignedInApi(QStringLiteral("10001")) {}
    fake::FakeCertification &fake() { return fake::FakeCertification::of(service); }
    // Returns the bodies in log order, so index 0 is the first chunk sent. Bodies with a "cancel"
    // key are dropped because an avatar cancel is logged under the upload operation too.
    QList<Json> chunks(const QString &operation) const
    {
        QList<Json> out;
        for (const auto &r : service.log())
            if (r.operation == operation && !r.body.contains("cancel"))
                out << r.body;
        return out;
    }
    // The bytes are taken by value and moved on, which leaves the test its own copy to compare
    // with afterwards. Without a stopped callback an empty std::function is passed.
    QCoro::Task<std::int64_t> upload(bool license, QByteArray bytes, std::function<bool()> stopped = {})
    {
        return license ? repository.uploadLicense(std::move(bytes), QStringLiteral("执照.jpg"), std::move(stopped))
                       : repository.uploadAvatar(std::move(bytes), QStringLiteral("头像.jpg"), std::move(stopped));
    }
};

// "code message status" of the failure, empty on success.
QString failureOf(QCoro::Task<std::int64_t> task)
{
    // Only ApiException becomes text; any other exception escapes to the test. The annex id of a
    // successful upload is discarded.
    try {
        runTask(std::move(task));
        return QString();
    } catch (const ApiException &e) {
        // A failure without a status ends in 0, so the trailing number separates it from one that
        // carries a status such as 503.
        return e.code() + QLatin1Char(' ') + e.message() + QLatin1Char(' ') + QString::number(e.status().value_or(0));
    }
}

} // namespace

// Each test builds its own UploadRig, so the request log, stored annexes and cancels start fresh
// for every data row.
class TstAnnexUpload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slicesAtTheLimits_data()
    {
        QTest::addColumn<bool>("license");
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<qint64>>("offsets"); // empty: refused before any request
        QTest::newRow("empty avatar") << false << 0 << QList<qint64>{};
        // The avatar limit is exactly two chunks of 262'144 bytes, so a file at the limit fills
        // both and needs no third.
        QTest::newRow("avatar at its limit") << false << 524'288 << QList<qint64>{0, 262'144};
        QTest::newRow("avatar one byte over") << false << 524'289 << QList<qint64>{};
        QTest::newRow("one whole chunk") << true << 262'144 << QList<qint64>{0};
        // The second slice holds a single byte, which catches rounding the chunk count down.
        QTest::newRow("one byte into the second") << true << 262'145 << QList<qint64>{0, 262'144};
        QTest::newRow("licence one byte over") << true << 8'388'609 << QList<qint64>{};
    }
    void slicesAtTheLimits()
    {
        QFETCH(bool, license);
        QFETCH(int, size);
        QFETCH(QList<qint64>, offsets);
        UploadRig rig;
        const QByteArray bytes = patterned(size);
        const QString op = license ? kLicenseOp : kAvatarOp;
        // An empty image and an oversized one give the same error, and the empty log shows that
        // nothing was sent, not even a cancel.
        if (offsets.isEmpty()) {
            QCOMPARE(failureOf(rig.upload(license, bytes)),
                     QStringLiteral("IMAGE_TOO_LARGE 图片处理后仍过大，请换一张图片 0"));
            QCOMPARE(rig.service.log().size(), 0);
            return;
        }
        const std::int64_t annex = runTask(rig.upload(license, bytes));
        QCOMPARE(rig.fake().annexes.at(annex), bytes);
        const QList<Json> sent = rig.chunks(op);
        QCOMPARE(sent.size(), offsets.size());
        // The hash covers the whole file, not the slice, so every chunk must carry the same value.
        const std::string sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const Json &chunk = sent[i];
            QCOMPARE(jsonInt(chunk["offset"]), offsets[i]);
            QVERIFY(chunk["upload_id"] == sent[0]["upload_id"]);
            QVERIFY(chunk["name"] == sent[0]["name"] && chunk["size"] == Json(size));
            QCOMPARE(chunk["sha256"].get<std::string>(), sha);
            // Standard base64 of just this slice.
            const QByteArray slice = QByteArray::fromBase64(QByteArray::fromStdString(chunk["content"]));
            // mid() stops at the end of the data, so the last slice may be shorter than 262'144
            // bytes.
            QCOMPARE(slice, bytes.mid(offsets[i], 262'144));
        }
        const QString id = jsonText(sent[0]["upload_id"]);
        // The upload id is one letter for the kind, a or l, followed by 32 more characters.
        QCOMPARE(id.size(), 33);
        QCOMPARE(id[0], license ? QLatin1Char('l') : QLatin1Char('a'));
        QVERIFY(rig.fake().cancels.isEmpty());
    }

    // The next chunk starts where the service says; answers that do not move on or leave the
    // service with every byte and no annex end the upload with one cancel.
    void followsTheServicesOffset_data()
    {
        QTest::addColumn<QString>("script");
        // -1 means that no second chunk may be sent.
        QTest::addColumn<qint64>("secondOffset");
        QTest::addColumn<QString>("failure");
        QTest::newRow("resend part of a chunk") << "overlap" << qint64(262'144 - 1000) << QString();
        QTest::newRow("skip ahead") << "skip" << qint64(262'144 + 5000) << QString();
        QTest::newRow("stall") << "stall" << qint64(-1) << "API_RESPONSE_INVALID Upload did not advance 0";
        QTest::newRow("whole without an annex")
            << "whole" << qint64(262'144) << "API_RESPONSE_INVALID Upload did not finish 0";
    }
    void followsTheServicesOffset()
    {
        QFETCH(QString, script);
        QFETCH(qint64, secondOffset);
        QFETCH(QString, failure);
        UploadRig rig;
        fake::FakeCertification &fake = rig.fake();
        if (script == QLatin1String("overlap"))
            fake.overlapBytes = 1000;
        else if (script == QLatin1String("skip"))
            fake.skipBytes = 5000;
        else if (script == QLatin1String("stall"))
            fake.stallNext = true;
        else
            fake.wholeWithoutAnnex = true;
        // 600'000 bytes normally take three chunks, of 262'144, 262'144 and 75'712 bytes. That is
        // over the avatar limit, so the upload goes out as a licence.
        const QByteArray bytes = patterned(600'000);
        const QString outcome = failureOf(rig.upload(true, bytes));
        QCOMPARE(outcome, failure);
        const QList<Json> sent = rig.chunks(kLicenseOp);
        if (secondOffset >= 0)
            QCOMPARE(jsonInt(sent[1]["offset"]), secondOffset);
        else
            QCOMPARE(sent.size(), 1);
        if (failure.isEmpty()) {
            QCOMPARE(rig.fake().annexes.size(), std::size_t(1));
            // Stored bytes are compared only for the overlap. After a skip, the 5000 bytes from
            // offset 262'144 are never sent, so the copy cannot be expected to match.
            if (script == QLatin1String("overlap"))
                QCOMPARE(rig.fake().annexes.begin()->second, bytes);
            QVERIFY(fake.cancels.isEmpty());
        } else {
            // The cancel may reach the service after the caller has its failure, so this polls
            // instead of checking once.
            QTRY_COMPARE(fake.cancels.size(), 1);
            QCOMPARE(fake.cancels[0].first, kLicenseCancelOp);
            QCOMPARE(fake.cancels[0].second, jsonText(sent[0]["upload_id"]));
        }
    }

    // A failed chunk: the cancel goes to the avatar operation itself or to "license_cancel", and
    // the caller hears the chunk's own failure even when the cancel fails too.
    void aFailedChunkIsCancelled_data()
    {
        QTest::addColumn<bool>("license");
        // Counts chunks from 1, so it also equals the number of chunks expected in the log.
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("cancelFails");
        QTest::newRow("avatar, second chunk") << false << 2 << false;
        QTest::newRow("licence, third chunk") << true << 3 << false;
        QTest::newRow("licence, the cancel fails too") << true << 3 << true;
    }
    void aFailedChunkIsCancelled()
    {
        QFETCH(bool, license);
        QFETCH(int, failing);
        QFETCH(bool, cancelFails);
        UploadRig rig;
        rig.fake().failAtChunk = failing;
        rig.fake().cancelFails = cancelFails;
        // 900'000 bytes make four chunks, so a failure at the third leaves one that must not
        // follow. 500'000 bytes make two, so the avatar fails on its last.
        const QString outcome = failureOf(rig.upload(license, patterned(license ? 900'000 : 500'000)));
        QVERIFY2(outcome.endsWith(QLatin1String(" 503")), qPrintable(outcome));
        QTRY_COMPARE(rig.fake().cancels.size(), 1);
        const QList<Json> sent = rig.chunks(license ? kLicenseOp : kAvatarOp);
        // An exact count also rules out a resend of the failed chunk.
        QCOMPARE(sent.size(), failing);
        QCOMPARE(rig.fake().cancels[0].first, license ? kLicenseCancelOp : kAvatarOp);
        QCOMPARE(rig.fake().cancels[0].second, jsonText(sent[0]["upload_id"]));
        // Leaves time for a second cancel to show up, which the polling check above would miss.
        QTest::qWait(50);
        QCOMPARE(rig.fake().cancels.size(), 1);
    }

    // The page closes after chunk 1: one cancel, no chunk 2.
    void aGoneCallerStopsBetweenChunks()
    {
        UploadRig rig;
        int asked = 0;
        // The callback answers false the first time and true from then on. Capturing asked by
        // reference is fine because failureOf runs the task to its end before returning.
        const QString outcome = failureOf(rig.upload(true, patterned(900'000), [&asked] { return ++asked > 1; }));
        QCOMPARE(outcome, QStringLiteral("API_UPLOAD_STOPPED Upload stopped 0"));
        QCOMPARE(rig.chunks(kLicenseOp).size(), 1);
        QTRY_COMPARE(rig.fake().cancels.size(), 1);
        QCOMPARE(rig.fake().cancels[0].first, kLicenseCancelOp);
        QTest::qWait(50);
        QCOMPARE(rig.chunks(kLicenseOp).size(), 1);
        QCOMPARE(rig.fake().cancels.size(), 1);
    }

    // An annex id written as digits is no annex id: the answer must then move on by its offset.
    void annexIdMustBeAnInteger()
    {
        UploadRig rig;
        // The answer has a string id and no offset, so the upload has nothing to advance by.
        rig.service.on(kAvatarOp, [](const fake::FakeRequest &) { return Json{{"annex_id", "12"}}; }, true);
        QCOMPARE(failureOf(rig.upload(false, patterned(10))),
                 QStringLiteral("API_RESPONSE_INVALID Upload did not advance 0"));
        // Ten bytes fit in one chunk, so the two entries are that chunk and its cancel.
        QTRY_COMPARE(rig.service.log().size(), 2);
        // Comparing the whole body shows that a cancel carries the upload id and the flag and none
        // of the chunk fields.
        QVERIFY(rig.service.log()[1].body == Json({{"upload_id", rig.service.log()[0].body["upload_id"]}, {"cancel", 1}}));
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included here at the
// end.
QTEST_MAIN(TstAnnexUpload)
#include "tst_annex_upload.moc"
