/*
 * Checks language selection, from parsing locale names up to live QML bindings. Table-driven tests
 * exercise the free functions first, and later tests drive the AppLocale singleton. That singleton
 * is shared by the whole process, so a language set in one test is still set when the next begins;
 * a test that compares the language therefore sets its own choice first. Looking up an unsupported
 * language throws, whereas resolving the app's language falls back to English.
 */
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_rules.h"
#include "l10n/localized_pick.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace velmora;

class TestL10n : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The types must be registered before qmlBindingsFollowLocaleChanges compiles its import of
    // Velmora.L10n.
    void initTestCase() { registerL10nQml(); }

    void lookupPicksClassByLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected"); // "zh", "en" or "fails"
        QTest::newRow("traditional Taiwan") << "zh-Hant-TW"
                                            << "zh";
        QTest::newRow("simplified mainland") << "zh-Hans-CN"
                                             << "zh";
        QTest::newRow("posix Hong Kong") << "zh_HK"
                                         << "zh";
        QTest::newRow("bare zh") << "zh"
                                 << "zh";
        QTest::newRow("upper case") << "ZH-cn"
                                    << "zh";
        QTest::newRow("British English") << "en-GB"
                                         << "en";
        QTest::newRow("posix with charset") << "en_US.UTF-8"
                                            << "en";
        QTest::newRow("French") << "fr-FR"
                                << "fails";
        QTest::newRow("retired Hebrew") << "iw"
                                        << "fails";
        QTest::newRow("empty") << ""
                               << "fails";
    }
    void lookupPicksClassByLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        if (expected == QLatin1String("fails")) {
            // The macro checks the type of the exception but does not hand the object over, so the
            // call is repeated below to read its message.
            QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError, lookupAppLocalizations(locale));
            try {
                lookupAppLocalizations(locale);
            } catch (const UnsupportedLocaleError &e) {
                // The message must quote the name as it was passed in: fr-FR between double
                // quotes, and the empty name as two adjacent quotes.
                QVERIFY(QString::fromStdString(e.what()).contains(u'"' + locale + u'"'));
            }
            return;
        }
        const auto l10n = lookupAppLocalizations(locale);
        QCOMPARE(l10n->localeName(), expected);
        // The concrete class has to agree with the reported name: the cast gives a null pointer
        // for "en" rows and a non-null one for "zh" rows.
        QCOMPARE(dynamic_cast<const AppLocalizationsZh *>(l10n.get()) != nullptr, expected == "zh");
        QCOMPARE(localizedPick(*l10n, QStringLiteral("中"), QStringLiteral("en")),
                 expected == "zh" ? QStringLiteral("中") : QStringLiteral("en"));
    }

    void lookupTakesQLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("Taiwan") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                                << true;
        QTest::newRow("mainland") << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)
                                  << true;
        QTest::newRow("UK") << QLocale(QLocale::English, QLocale::UnitedKingdom) << false;
    }
    void lookupTakesQLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, chinese);
        QCOMPARE(lookupAppLocalizations(locale)->isChinese(), chinese);
        QCOMPARE(isChineseLocale(locale), chinese);
        // The first value belongs to Chinese and the second to English, so the Taiwan row picks 1
        // and the UK row picks 2.
        QCOMPARE(localizedPick(locale, 1, 2), chinese ? 1 : 2);
        QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError, lookupAppLocalizations(QLocale(QLocale::French)));
    }

    void retiredCodesMapToPreferredForms_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in") << "in"
                            << "id";
        QTest::newRow("iw") << "iw"
                            << "he";
        QTest::newRow("ji") << "ji"
                            << "yi";
        QTest::newRow("jw") << "jw"
                            << "jv";
        QTest::newRow("mo") << "mo"
                            << "ro";
        // The mapping is not limited to two-letter codes.
        QTest::newRow("three letters") << "tnf"
                                       << "prs";
        QTest::newRow("upper case") << "IW"
                                    << "he";
        QTest::newRow("zh untouched") << "zh"
                                      << "zh";
        QTest::newRow("en untouched") << "en"
                                      << "en";
        // A code without a mapping comes back as it is instead of failing, which leaves rejection
        // to the lookup.
        QTest::newRow("unknown kept") << "xx"
                                      << "xx";
    }
    void retiredCodesMapToPreferredForms()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(canonicalLanguageCode(code), expected);
        // The region is cut off before the code is mapped, so "iw-IL" gives "he" just as "iw"
        // does.
        QCOMPARE(languageCodeOf(code + QStringLiteral("-IL")), expected);
    }

    void appLanguageFollowsChoiceThenSystem_data()
    {
        QTest::addColumn<QString>("choice"); // empty: none chosen
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        // The list is in order of preference and the first supported entry wins: ja-JP is passed
        // over, zh-Hant-TW gives "zh", and en-US no longer counts.
        QTest::newRow("ja, zh-Hant, en") << "" << QStringList{"ja-JP", "zh-Hant-TW", "en-US"} << "zh";
        QTest::newRow("ja, en, zh") << "" << QStringList{"ja-JP", "en-US", "zh-CN"} << "en";
        QTest::newRow("ja alone") << "" << QStringList{"ja-JP"} << "en";
        QTest::newRow("fr then zh") << "" << QStringList{"fr-FR", "zh-CN"} << "zh";
        QTest::newRow("empty list") << "" << QStringList{} << "en";
        QTest::newRow("retired he is neither") << "" << QStringList{"iw-IL"} << "en";
        QTest::newRow("choice zh beats system") << "zh" << QStringList{"en-US"} << "zh";
        QTest::newRow("choice en beats system") << "en" << QStringList{"zh-CN"} << "en";
        QTest::newRow("regional choice") << "zh_TW" << QStringList{"en-US"} << "zh";
        // An unsupported choice still overrides the system list: "fr" ends at the English fallback
        // although the system offers zh-CN.
        QTest::newRow("unsupported choice") << "fr" << QStringList{"zh-CN"} << "en";
    }
    void appLanguageFollowsChoiceThenSystem()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        // The table writes "no choice" as an empty string; here it becomes nullopt, which lets the
        // system list decide.
        const std::optional<QString> chosen = choice.isEmpty() ? std::nullopt : std::optional(choice);
        QCOMPARE(resolveAppLanguage(chosen, system), expected);

        AppLocale &app = AppLocale::instance();
        // Both inputs are set for every row, because the singleton still holds those of the row
        // before.
        app.setSystemLanguages(system);
        app.setUserChoice(chosen);
        QCOMPARE(app.language(), expected);
        QCOMPARE(AppLocalizations::of().localeName(), expected);
        // Without a locale argument the pick follows the app's current language, so it must agree
        // with the singleton set just above.
        QCOMPARE(localizedPick("中文", "English"), expected == "zh" ? QStringLiteral("中文") : "English");
    }

    void localeChangeSignalsOnlyOnChange()
    {
        AppLocale &app = AppLocale::instance();
        app.setUserChoice(QStringLiteral("en"));
        // The spy starts after the initial choice, so a change caused by that setup is not
        // counted.
        QSignalSpy spy(&app, &AppLocale::localeChanged);
        // A different choice that resolves to the same language, "en", must stay silent.
        app.setUserChoice(QStringLiteral("en_GB"));
        QCOMPARE(spy.count(), 0);
        app.setUserChoice(QStringLiteral("zh"));
        QCOMPARE(spy.count(), 1);
        QVERIFY(app.localizations().isChinese());
    }

    void qmlBindingsFollowLocaleChanges()
    {
        AppLocale &app = AppLocale::instance();
        app.setUserChoice(QStringLiteral("zh"));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // Each property is a binding on L10n, and nothing below assigns to them, so a new value
        // can come only from re-evaluation after a locale change.
        component.setData("import QtQml\nimport Velmora.L10n\nQtObject {\n"
                          "  property string title: L10n.pick(\"登录\", \"Sign in\")\n"
                          "  property int count: L10n.pick(1, 2)\n"
                          "  property bool zh: L10n.chinese\n"
                          "  property string lang: L10n.language\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/test.qml")));
        // Declared after the engine and the component, the object is destroyed before them.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("title").toString(), QStringLiteral("登录"));
        QCOMPARE(object->property("count").toInt(), 1);
        QCOMPARE(object->property("lang").toString(), QStringLiteral("zh"));

        app.setUserChoice(QStringLiteral("en"));
        QCOMPARE(object->property("title").toString(), QStringLiteral("Sign in"));
        QCOMPARE(object->property("count").toInt(), 2);
        QCOMPARE(object->property("zh").toBool(), false);
        QCOMPARE(object->property("lang").toString(), QStringLiteral("en"));

        // Following the system again re-renders as well.
        app.setSystemLanguages({QStringLiteral("zh-Hant-HK")});
        // The explicit "en" hid the new system list until now. Clearing it lets zh-Hant-HK take
        // effect, which resolves to "zh".
        app.setUserChoice(std::nullopt);
        QCOMPARE(object->property("title").toString(), QStringLiteral("登录"));
    }

    void secondLiveEngineIsRefused()
    {
        QQmlEngine first;
        QQmlEngine second;
        // A QQmlEngine is also a QJSEngine, so the same pointer serves for both parameters. Both
        // engines stay alive to the end of the test, which makes the second request a conflict.
        QCOMPARE(AppLocale::create(&first, &first), &AppLocale::instance());
        // The expected warning must be announced before the call that logs it; the test also fails
        // if it does not appear.
        QTest::ignoreMessage(QtWarningMsg, "L10n: refused a second engine");
        QCOMPARE(AppLocale::create(&second, &second), nullptr);
    }

    void toolkitGetsTheLocale()
    {
        AppLocale &app = AppLocale::instance();
        // Keeps the process-wide default locale, which the app's language replaces below, so that
        // it can be put back at the end.
        const QLocale before;
        QQmlEngine engine;
        app.setUserChoice(QStringLiteral("zh"));
        // Attaching applies the current language at once; the change to "en" further down must
        // then reach the engine without attaching again.
        app.attachToEngine(&engine);
        QCOMPARE(engine.uiLanguage(), QStringLiteral("zh"));
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        app.setUserChoice(QStringLiteral("en"));
        QCOMPARE(engine.uiLanguage(), QStringLiteral("en"));
        QCOMPARE(QLocale().language(), QLocale::English);
        // Detaches the singleton, which outlives this test, before the local engine is destroyed.
        app.attachToEngine(nullptr);
        QLocale::setDefault(before);
    }
};

QTEST_MAIN(TestL10n)
#include "tst_l10n.moc"
