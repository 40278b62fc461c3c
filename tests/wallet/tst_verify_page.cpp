// Identity verification: the number's normalisation and caret, the validators, the photo
// fields, where a refused request's text goes, and the page over the fake service.
#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "pages/wallet_page/verify_page_state.h"
#include "pages/wallet_page/wallet_rules.h"
#include "support/test_support.h"
#include "wallet_rig.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::wallet;
using Chosen = UploadFieldState::ChosenFile;
using velmora::test::runTask;

namespace {

// Eighteen characters with the birth date 1990-03-07 at positions 7 to 14 and a capital X at the
// end, the form the page keeps after normalising.
const QString kNumber = QStringLiteral("11010519900307123X");
const QString kBadFormat = QStringLiteral("身份证号格式不正确，请核对号码及出生日期");
const QString kNameChars = QStringLiteral("真实姓名只能包含汉字、字母或间隔点");

// Builds the three states that photoError tells apart: an annex id means the upload is finished,
// an error means it failed, and neither means it is still running.
std::shared_ptr<PickedUpload> upload(std::optional<std::int64_t> annex, bool failed = false)
{
    auto u = std::make_shared<PickedUpload>();
    u->name = QStringLiteral("id.jpg");
    u->annexId = annex;
    if (failed)
        u->error = std::make_exception_ptr(ApiException(QStringLiteral("API_NETWORK_FAILED")));
    return u;
}

// Encodes one plain colour as a small JPEG. Two colours give two different files, and the same
// colour twice gives identical bytes, which is how a test chooses between two pictures and one
// picture for both sides.
QByteArray jpeg(Qt::GlobalColor colour)
{
    QImage image(40, 24, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes into bytes through its pointer, so bytes is declared first and outlives
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

// Each test runs on its own rig, made in init and dropped in cleanup, so faults, call counts and
// wallet data set by one test don't reach the next.
class TstVerifyPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WalletRig> rig;

    // A page with both photo fields, each picking the given picture.
    struct Form {
        // The form owns all three objects, while the page is only handed plain pointers to the
        // fields, so keep the whole Form alive for as long as the page is in use.
        std::unique_ptr<VerifyPageState> page;
        std::unique_ptr<UploadFieldState> front;
        std::unique_ptr<UploadFieldState> back;
    };
    // Wires a page the way the tests need it: two fields that take one image each, fed from memory
    // instead of a file dialog.
    Form form(QByteArray frontBytes, QByteArray backBytes)
    {
        Form f;
        f.page = std::make_unique<VerifyPageState>(rig->container);
        f.front = std::make_unique<UploadFieldState>(rig->container);
        f.back = std::make_unique<UploadFieldState>(rig->container);
        for (auto *field : {f.front.get(), f.back.get()}) {
            field->setPurpose(QStringLiteral("verify"));
            field->setMaxFiles(1);
            field->setImagesOnly(true);
        }
        // The bytes are captured by copy, since the source runs later, when a test calls
        // pickFiles. Captures live in the lambda and not in the coroutine frame; with no co_await
        // in the body they are read before the call returns.
        f.front->setFileSource([frontBytes](bool) -> QCoro::Task<std::vector<Chosen>> {
            co_return std::vector<Chosen>{
                {PickedFile{QString(), QStringLiteral("front.jpg"), frontBytes}, frontBytes.size()}};
        });
        f.back->setFileSource([backBytes](bool) -> QCoro::Task<std::vector<Chosen>> {
            co_return std::vector<Chosen>{
                {PickedFile{QString(), QStringLiteral("back.jpg"), backBytes}, backBytes.size()}};
        });
        // From here on submit checks these two fields. Returning the Form moves only the
        // unique_ptrs, so the addresses given to the page stay valid.
        f.page->attachUploads(VerifyPageState::FrontField, f.front.get());
        f.page->attachUploads(VerifyPageState::BackField, f.back.get());
        return f;
    }
    // True once something was picked and its upload has stopped running. It does not tell success
    // from failure; the checks after it do that.
    static bool settled(const UploadFieldState &field)
    {
        return !field.uploads().empty() && !field.uploads().front()->uploading();
    }

private slots:
    void init()
    {
        // The override goes in before a test builds any page, so uploads find their chunk size.
        // The 40 by 24 JPEGs fit well inside 65536 bytes.
        rig = std::make_unique<test::WalletRig>();
        rig->container.overrideWithValue(errandBootProvider,
                                         ErrandBoot::fromJson(Json{{"chunk_bytes", 65536}}));
    }
    // The pages are locals of the test slots, so they are already gone when the rig is dropped
    // here.
    void cleanup() { rig.reset(); }

    // The caret is an index into the typed text, and caretAfter is the number of kept characters
    // that stood before it.
    void identityNumberInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        // Full-width digits, a space and a full-width small x.
        QTest::newRow("full-width") << QStringLiteral("１１０１０５ １９９００３０７１２３ｘ") << 25
                                    << QStringLiteral("11010519900307123X") << 18;
        // Caret 7 stands just after the first hyphen. Six digits before it are kept and the hyphen
        // is dropped, so it ends at 6.
        QTest::newRow("hyphens") << QStringLiteral("110105-19900307-123x") << 7
                                 << QStringLiteral("11010519900307123X") << 6;
        // The escape takes exactly four hex digits, so the input is 1, an ideographic space, 2 and
        // a. The space and the a are dropped; the 1 and 2 before caret 3 give 2.
        QTest::newRow("ideographic space") << QStringLiteral("1\u30002a") << 3 << QStringLiteral("12") << 2;
        // A caret past the end of the text comes back as the length of the result, here 2.
        QTest::newRow("caret clamped") << QStringLiteral("12") << 40 << QStringLiteral("12") << 2;
    }
    void identityNumberInput()
    {
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);
        // The inner parentheses are required: QCOMPARE is a macro, and the comma inside the braces
        // would otherwise split its arguments.
        QCOMPARE(wallet::identityNumberInput(typed, caret), (IdentityEdit{text, caretAfter}));
    }

    void validators_data()
    {
        // Picks the validator for the row: realNameError when true, identityNumberError when
        // false. An empty error means the input is accepted.
        QTest::addColumn<bool>("isName");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("error");
        QTest::newRow("two han") << true << QStringLiteral("陈婉") << QString();
        QTest::newRow("latin two words") << true << QStringLiteral("Anna Li") << QString();
        QTest::newRow("middle dot") << true << QStringLiteral("阿依古丽·买买提") << QString();
        QTest::newRow("one han") << true << QStringLiteral("陈")
                                 << QStringLiteral("真实姓名至少填写 2 个字符");
        QTest::newRow("digit") << true << QStringLiteral("陈婉清2") << kNameChars;
        QTest::newRow("underscore") << true << QStringLiteral("chen_wq") << kNameChars;
        // Blanks alone count as a missing name, not as two characters, so the text is the one that
        // asks for a name.
        QTest::newRow("two spaces") << true << QStringLiteral("  ") << QStringLiteral("请填写真实姓名");
        QTest::newRow("valid number") << false << kNumber << QString();
        // This number and kNumber differ only in the last character and both pass. At most one of
        // them can carry the right check digit, so the validator does not compute it.
        QTest::newRow("wrong check digit passes")
            << false << QStringLiteral("110105199003071239") << QString();
        // In this row and the next two the length is right and only the date part is impossible:
        // month 13, year 1790, day 32.
        QTest::newRow("month 13") << false << QStringLiteral("110105199013071234") << kBadFormat;
        QTest::newRow("year 17xx") << false << QStringLiteral("110105179003071234") << kBadFormat;
        QTest::newRow("day 32") << false << QStringLiteral("110105199003321234") << kBadFormat;
        // The birth date here is fine, so the length alone is refused, with its own text.
        QTest::newRow("17 characters") << false << QStringLiteral("11010519900307123")
                                       << QStringLiteral("身份证号应为 18 位，末位可以是 X");
        QTest::newRow("empty") << false << QString() << QStringLiteral("请填写身份证号");
    }
    void validators()
    {
        QFETCH(bool, isName);
        QFETCH(QString, input);
        QFETCH(QString, error);
        QCOMPARE(isName ? realNameError(input) : identityNumberError(input), error);
    }

    // The label is put into the text, so one function serves both sides of the card.
    void photoFields()
    {
        const QString label = QStringLiteral("身份证人像面");
        QCOMPARE(photoError(label, {}), QStringLiteral("请上传身份证人像面"));
        QCOMPARE(photoError(label, {upload(std::nullopt)}),
                 QStringLiteral("身份证人像面正在上传，请等待完成"));
        QCOMPARE(photoError(label, {upload(std::nullopt, true)}),
                 QStringLiteral("身份证人像面上传失败，请重新上传"));
        // The optional third argument is the other side's picks. Equal annex ids, 9001 and 9001,
        // mean one picture was used twice; 9001 and 9002 pass.
        const PickedUploads front{upload(9001)};
        QCOMPARE(photoError(QStringLiteral("身份证国徽面"), {upload(9001)}, &front),
                 QStringLiteral("请分别上传身份证的两面，不能使用同一张图片"));
        QCOMPARE(photoError(QStringLiteral("身份证国徽面"), {upload(9002)}, &front), QString());
        // An empty note is shown as a dash, so the sentence never has a gap where the reason
        // belongs.
        QCOMPARE(rejectedText(QString()), QStringLiteral("上次认证未通过：—。请修改后重新提交。"));
    }

    // The first row's message names neither field, so its code must decide. The two rows with code
    // X have no known code, so the words in the message decide. With neither, the text goes to the
    // submit button.
    void whereARefusalIsShown_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("place");
        QTest::newRow("duplicate") << "IDENTITY_VERIFY_DUPLICATE"
                                   << "已被使用" << int(VerifyErrorPlace::IdentityNumber);
        QTest::newRow("number in message") << "X"
                                           << "身份证号有误" << int(VerifyErrorPlace::IdentityNumber);
        QTest::newRow("name in message") << "X"
                                         << "真实姓名有误" << int(VerifyErrorPlace::Name);
        QTest::newRow("network") << "API_NETWORK_FAILED"
                                 << "" << int(VerifyErrorPlace::Submit);
    }
    void whereARefusalIsShown()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, place);
        // The HTTP status is 400 in every row, so only the code and the message can make the
        // difference.
        QCOMPARE(int(verifyErrorPlace(std::make_exception_ptr(ApiException(code, message, 400)))), place);
    }

    void statesAndTheNotice()
    {
        // Rejected with an empty note: the notice first, on every opening.
        rig->wallet().verify = {{"state", "rejected"}, {"real_name", "陈婉清"}, {"note", ""}};
        {
            // The constructor returns before the answer, so Loading is visible at once and Notice
            // only after the event loop has run.
            VerifyPageState page(rig->container);
            QCOMPARE(page.view(), VerifyPageState::Loading);
            QTRY_COMPARE(page.view(), VerifyPageState::Notice);
            page.agree();
            QCOMPARE(page.view(), VerifyPageState::Form);
            QCOMPARE(page.rejectedText(), QStringLiteral("上次认证未通过：—。请修改后重新提交。"));
        }
        // The agreement given on the first page is not remembered: a new page starts at the notice
        // again.
        VerifyPageState again(rig->container);
        QTRY_COMPARE(again.view(), VerifyPageState::Notice);

        rig->wallet().verify = {{"state", "approved"}, {"real_name", "陈婉清"}, {"note", ""}};
        // An approved account goes straight to its result, with no notice to agree to.
        VerifyPageState approved(rig->container);
        QTRY_COMPARE(approved.view(), VerifyPageState::Approved);
        QCOMPARE(approved.verifiedTitle(), QStringLiteral("已认证：陈婉清"));
    }

    void submitChecksThenSends()
    {
        // Red and blue make two different files, so the check for the same picture stays out of
        // the way.
        Form f = form(jpeg(Qt::red), jpeg(Qt::blue));
        QTRY_COMPARE(f.page->view(), VerifyPageState::Notice);
        f.page->agree();
        QSignalSpy scrolled(f.page.get(), &VerifyPageState::scrollRequested);
        f.page->setName(QStringLiteral("陈婉清"));
        f.page->editIdNumber(kNumber, 18);
        // The front photo still uploads: its field says so, it is scrolled to, nothing goes.
        // Its answer is held, or a busy machine may let the upload finish first.
        rig->service.faults().holdAnswerOf = QStringLiteral("user@qel_errand_user_upload");
        // Holds one answer only, so the front upload hangs while later requests are answered as
        // usual.
        rig->service.faults().holdAnswers = 1;
        // pickFiles finishes once the file is picked, not once it is uploaded; otherwise this line
        // would wait on the held answer.
        runTask(f.front->pickFiles());
        QVERIFY(f.front->uploads().front()->uploading());
        f.page->submit();
        QCOMPARE(f.page->frontError(), QStringLiteral("身份证人像面正在上传，请等待完成"));
        // The error text is there as soon as submit returns, but the scroll request is waited for,
        // since it may be emitted later.
        QTRY_COMPARE(scrolled.count(), 1);
        QCOMPARE(scrolled.front().front().toInt(), int(VerifyPageState::FrontField));
        // Both steps are needed: the release frees an answer that is already held, and the zero
        // keeps a later one from being caught after it.
        rig->service.faults().holdAnswers = 0; // when it has not been sent yet
        rig->service.releaseHeldAnswers();
        QTRY_VERIFY(settled(*f.front));
        runTask(f.back->pickFiles());
        QTRY_VERIFY(settled(*f.back));
        const QString op = QStringLiteral("verification@qel_passport_verification_index");
        // Loading the status and submitting share this operation, so a count of 1 proves that the
        // refused submit sent nothing.
        QCOMPARE(rig->calls(op), 1); // the load only

        // Another account holds the number: the text goes under the number, until it is edited.
        fake::FakeErrands::Wallet &other =
            fake::FakeErrands::of(rig->service).wallet(QStringLiteral("10001"));
        // The fake refuses the number because a different account is approved with it; the page's
        // own checks cannot know this.
        other.idNumber = kNumber;
        other.verify = {{"state", "approved"}, {"real_name", "林晓"}, {"note", ""}};
        f.page->submit();
        // submit has to raise busy before it returns, or this wait would end at once and the
        // checks below would read the page too early.
        QTRY_VERIFY(!f.page->busy());
        QCOMPARE(f.page->idNumberError(), QStringLiteral("该身份证号已被其他账号认证"));
        QCOMPARE(f.page->submitError(), QString());
        QTRY_COMPARE(scrolled.last().front().toInt(), int(VerifyPageState::IdNumberField));
        // The new number keeps a valid date, so it passes the local checks, and no other account
        // holds it. Editing alone must clear the old text, before anything is sent.
        f.page->editIdNumber(QStringLiteral("11010519900307124X"), 18);
        QCOMPARE(f.page->idNumberError(), QString());

        f.page->submit();
        QTRY_COMPARE(f.page->view(), VerifyPageState::Pending);
        const Json body = rig->requests(op).back().body;
        QCOMPARE(jsonText(body.value("real_name", Json())), QStringLiteral("陈婉清"));
        QCOMPARE(jsonText(body.value("passport_id", Json())), QStringLiteral("11010519900307124X"));
        // Both defaults are 0, so the check also fails when neither id was sent.
        QVERIFY(body.value("front_annex_id", 0) != body.value("back_annex_id", 0));
        QCOMPARE(jsonText(rig->wallet().verify.value("state", Json())), QStringLiteral("pending"));

        // The reviewer decides; a new opening shows it.
        QVERIFY(fake::reviewVerification(rig->service, QString::fromLatin1(test::WalletRig::kUser), false,
                                         QStringLiteral("照片不清晰")));
        VerifyPageState reopened(rig->container);
        QTRY_COMPARE(reopened.view(), VerifyPageState::Notice);
        reopened.agree();
        QCOMPARE(reopened.rejectedText(), QStringLiteral("上次认证未通过：照片不清晰。请修改后重新提交。"));
    }

    void serviceFailuresAndTheSamePicture()
    {
        // The same colour for both sides gives byte-identical files.
        Form f = form(jpeg(Qt::green), jpeg(Qt::green));
        QTRY_COMPARE(f.page->view(), VerifyPageState::Notice);
        f.page->agree();
        f.page->setName(QStringLiteral("陈婉清"));
        f.page->editIdNumber(kNumber, 18);
        runTask(f.front->pickFiles());
        QTRY_VERIFY(settled(*f.front));
        runTask(f.back->pickFiles());
        QTRY_VERIFY(settled(*f.back));
        // A service that files one picture once answers the same annex for both sides.
        const std::optional<std::int64_t> own = f.back->uploads().front()->annexId;
        f.back->uploads().front()->annexId = f.front->uploads().front()->annexId;
        f.page->submit();
        QCOMPARE(f.page->backError(), QStringLiteral("请分别上传身份证的两面，不能使用同一张图片"));
        // Without the back side's own id the next submit would stop at the same local check and
        // never reach the service.
        f.back->uploads().front()->annexId = own;

        // A failure that may have reached the service: shown above the button; the status
        // and the wallet load again.
        const QString op = QStringLiteral("verification@qel_passport_verification_index");
        // Replaces the fake's handler for both uses of the operation: the submit fails with 503
        // and the status load still works.
        rig->service.on(op, [](const fake::FakeRequest &r) -> Json {
            if (r.method == QLatin1String("POST"))
                throw fake::FakeError(QString(), QString(), 503); // a gateway's failure
            return Json{{"state", "none"}};
        });
        const int loads = rig->calls(op);
        const int overviews = rig->calls(test::walletOp("overview"));
        f.page->submit();
        QTRY_VERIFY(!f.page->busy());
        QCOMPARE(f.page->submitError(), QStringLiteral("操作未完成，请稍后再试"));
        // Two more calls: the failed POST and the GET that loads the status again. The reload may
        // come after busy ends, so it is waited for.
        QTRY_COMPARE(rig->calls(op), loads + 2);
        QTRY_VERIFY(rig->calls(test::walletOp("overview")) > overviews);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TstVerifyPage)
#include "tst_verify_page.moc"
