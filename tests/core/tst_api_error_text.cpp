/*
 * Checks which sentence a user gets for a failed call, in Chinese and in English. A data table
 * pairs an error code and message with the text expected in each language, and one test body runs
 * once per row. A second test passes errors that carry no service code, down to a null exception
 * pointer, and expects the generic sentence for them.
 */
#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "l10n/app_localizations.h"

#include <QTest>
#include <stdexcept>

using namespace velmora;

namespace {
const QString kNetworkZh = QStringLiteral("网络连接失败，请检查网络后重试");
const QString kNetworkEn = QStringLiteral("Can't reach the server. Check your connection and try again.");
const QString kGenericZh = QStringLiteral("操作未完成，请稍后再试");
const QString kGenericEn = QStringLiteral("Something went wrong. Please try again.");
} // namespace

class TestApiErrorText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textOfApiException_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        // The code alone decides here: "Request timed out" is dropped in favour of the localized
        // network sentence.
        QTest::newRow("network, any message") << "API_NETWORK_FAILED"
                                              << "Request timed out" << kNetworkZh << kNetworkEn;
        QTest::newRow("protocol status") << "API_HTTP_STATUS_FAILED"
                                         << "HTTP 502" << kGenericZh << kGenericEn;
        QTest::newRow("protocol session") << "API_SESSION_CHANGED"
                                          << "Account changed" << kGenericZh << kGenericEn;
        // A service message is shown as it came, so the English column expects the same Chinese
        // text.
        QTest::newRow("service with message") << "CHAT_SEND_EXPIRED"
                                              << "消息已过期"
                                              << "消息已过期"
                                              << "消息已过期";
        // Together with the blank row below this pins two rules: whitespace alone counts as no
        // message, yet spaces around real text are returned unchanged.
        QTest::newRow("message kept untrimmed") << "CHAT_SEND_EXPIRED"
                                                << "  已过期 "
                                                << "  已过期 "
                                                << "  已过期 ";
        QTest::newRow("service, empty message") << "CHAT_SEND_EXPIRED"
                                                << "" << kGenericZh << kGenericEn;
        QTest::newRow("service, blank message") << "CHAT_SEND_EXPIRED"
                                                << " \t\n"
                                                << kGenericZh << kGenericEn;
        QTest::newRow("numeric code") << "40300"
                                      << "登录已失效"
                                      << "登录已失效"
                                      << "登录已失效";
        // The match on the API_ prefix is case-sensitive; if it ignored case, this row would get
        // the generic text instead of "shown".
        QTest::newRow("lower-case api prefix is a service code") << "api_x"
                                                                 << "shown"
                                                                 << "shown"
                                                                 << "shown";
    }
    void textOfApiException()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        // The third argument is 500 for every row, so differences in the text come from the code
        // and message alone.
        const ApiException error(code, message, 500);
        QCOMPARE(apiErrorText(AppLocalizationsZh(), error), zh);
        QCOMPARE(apiErrorText(AppLocalizationsEn(), error), en);
        // The exception_ptr overload has to find the ApiException inside the pointer and give the
        // same text as the direct call.
        QCOMPARE(apiErrorText(AppLocalizationsEn(), std::make_exception_ptr(error)), en);
    }

    void otherErrorsGetGenericText()
    {
        const AppLocalizationsZh zh;
        const AppLocalizationsEn en;
        QCOMPARE(apiErrorText(zh, std::runtime_error("Secure store timed out")), kGenericZh);
        QCOMPARE(apiErrorText(en, FormatException(QStringLiteral("Invalid transfer file"))), kGenericEn);
        // A thrown int does not derive from std::exception, so a handler for that type alone would
        // let it escape.
        QCOMPARE(apiErrorText(en, std::make_exception_ptr(42)), kGenericEn);
        // Rethrowing a null exception_ptr is undefined behaviour, so null needs an answer without
        // a rethrow.
        QCOMPARE(apiErrorText(zh, std::exception_ptr()), kGenericZh);
    }
};

QTEST_MAIN(TestApiErrorText)
#include "tst_api_error_text.moc"
