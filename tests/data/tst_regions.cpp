/*
 * Tests the catalogue of provinces, cities and districts: loading it from JSON, listing the
 * children of a code, and turning three chosen codes into a selection with a label. The rules are
 * checked on a small fixture, and damaged input is written to temporary files. Two tests go
 * through the provider that loads the catalogue for the rest of the program. The last one reads
 * the shipped data and applies the same rules to it.
 */
#include "core/api/format_exception.h"
#include "core/state/providers.h"
#include "data/regions.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Keeps the order of the list, so comparing the result checks the order as well as the content.
QStringList codes(const std::vector<Json> &list)
{
    QStringList out;
    for (const Json &e : list)
        out << jsonText(jsonField(e, "code"));
    return out;
}

// Loads the fixture afresh on each call, so no test can be affected by what another did with its
// catalogue.
RegionCatalog small()
{
    return RegionCatalog::load(velmora::test::fixturePath(u"regions/small.json"));
}

} // namespace

class TstRegions : public QObject {
    Q_OBJECT

private slots:
    void childrenKeepFileOrder()
    {
        const RegionCatalog catalog = small();
        // 440300 stands before 440100, so sorting the children by code would fail here.
        QCOMPARE(codes(catalog.citiesOf("440000")), QStringList({"440300", "440100", "441900"}));
        QCOMPARE(codes(catalog.districtsOf("110100")), QStringList({"110102", "110101"}));
        // A city without districts and an empty parent code both give an empty list and no error.
        QVERIFY(catalog.districtsOf("441900").empty());
        QVERIFY(catalog.citiesOf("").empty());
    }

    void select_data()
    {
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("district");
        QTest::addColumn<QString>("label"); // empty: no selection
        QTest::addColumn<QString>("districtCode");
        // Province and city share one title, which appears once in the label although both codes
        // are kept.
        QTest::newRow("city repeating the province") << "110000"
                                                     << "110100"
                                                     << "110101"
                                                     << "北京市 / 东城区"
                                                     << "110101";
        QTest::newRow("three parts") << "440000"
                                     << "440100"
                                     << "440103"
                                     << "广东省 / 广州市 / 荔湾区"
                                     << "440103";
        // An empty district is complete only for a city that has none. The next row shows that
        // adding a district to such a city is refused, not ignored.
        QTest::newRow("city without districts") << "440000"
                                                << "441900"
                                                << ""
                                                << "广东省 / 东莞市"
                                                << "";
        QTest::newRow("city without districts, district given") << "440000"
                                                                << "441900"
                                                                << "440103"
                                                                << ""
                                                                << "";
        // This city has districts, so stopping at the city is not a finished choice.
        QTest::newRow("district required") << "440000"
                                           << "440100"
                                           << ""
                                           << ""
                                           << "";
        // Every code exists, but each must belong to the one above it. The following row breaks
        // the same rule between province and city.
        QTest::newRow("district of another city") << "440000"
                                                  << "440100"
                                                  << "440303"
                                                  << ""
                                                  << "";
        QTest::newRow("city under the wrong province") << "110000"
                                                       << "440100"
                                                       << "440103"
                                                       << ""
                                                       << "";
        QTest::newRow("unknown province") << "990000"
                                          << "440100"
                                          << "440103"
                                          << ""
                                          << "";
        QTest::newRow("unknown codes") << "1"
                                       << "2"
                                       << "3"
                                       << ""
                                       << "";
        QTest::newRow("nothing chosen") << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "";
        // Only the city has a usable title here. The label leaves the other two out without stray
        // separators, while their codes remain in the selection.
        QTest::newRow("missing titles are skipped") << "450000"
                                                    << "450100"
                                                    << "450102"
                                                    << "南宁市"
                                                    << "450102";
    }
    void select()
    {
        QFETCH(QString, province);
        QFETCH(QString, city);
        QFETCH(QString, district);
        QFETCH(QString, label);
        QFETCH(QString, districtCode);
        // The catalogue is a temporary that is gone after this statement, so the selection must
        // not point into it.
        const auto selection = small().select(province, city, district);
        // The empty label in the table stands for "no selection", so a row cannot expect a
        // selection whose label is empty.
        QCOMPARE(selection.has_value(), !label.isEmpty());
        if (!selection)
            return;
        QCOMPARE(selection->label(), label);
        QCOMPARE(selection->provinceCode(), province);
        QCOMPARE(selection->cityCode(), city);
        QCOMPARE(selection->districtCode(), districtCode);
    }

    void nonTextCodeFailsWhereRead()
    {
        // Built by hand, past the catalogue, so that a numeric code gets into a selection at all.
        // The label reads only titles and still works; the exception comes from the accessor that
        // reads the bad code.
        const RegionSelection selection{parseJson(QByteArray(R"({"code":11,"title":"北京市"})")),
                                        parseJson(QByteArray(R"({"code":"110100","title":"北京市"})")),
                                        std::nullopt};
        QCOMPARE(selection.label(), QStringLiteral("北京市"));
        QCOMPARE(selection.cityCode(), QStringLiteral("110100"));
        QVERIFY_THROWS_EXCEPTION(FormatException, selection.provinceCode());
        // Catalogue elements are not checked on load; a numeric code simply never matches.
        const auto catalog = RegionCatalog::fromJson(parseJson(QByteArray(
            R"({"provinces":[{"code":11}],"cities":[{"code":"1","province_code":11}],"districts":[]})")));
        // The text "11" and the number 11 are different JSON values, so the lookup finds no
        // province and answers with no selection instead of throwing.
        QVERIFY(!catalog.select("11", "1", "").has_value());
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        // Every row must end in the same exception type, whether the file is absent, is not JSON,
        // or has the wrong shape. Callers thus have one kind of failure to handle.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"provinces\": [");
        QTest::newRow("top level list") << QByteArray("[]");
        QTest::newRow("missing districts") << QByteArray(R"({"provinces":[],"cities":[]})");
        QTest::newRow("cities not a list") << QByteArray(R"({"provinces":[],"cities":{},"districts":[]})");
        // The content of the lists is checked only this far on load: an element must be an object,
        // while its fields are left to whoever reads them.
        QTest::newRow("element not an object")
            << QByteArray(R"({"provinces":["x"],"cities":[],"districts":[]})");
    }
    void badFiles()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("china.json");
        if (!content.isEmpty()) {
            // The file object closes at the end of this block, which writes out its buffer before
            // load() opens the same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QVERIFY_THROWS_EXCEPTION(FormatException, RegionCatalog::load(path));
    }

    void providerLoadsOnceAndKeepsIt()
    {
        ProviderContainer container;
        // Awaiting the future starts the load and waits for it. Afterwards read() has the value at
        // once, without a second wait.
        const RegionCatalog catalog = test::runTask(container.future(regionCatalogProvider));
        QVERIFY(catalog.select("110000", "110100", "110101"));
        QVERIFY(container.read(regionCatalogProvider).hasValue());
        QCOMPARE(container.read(regionCatalogProvider).value().provinces.size(), catalog.provinces.size());
    }

    void providerFailsOnABadAsset()
    {
        ProviderContainer container;
        // The override has to be set before the first read, otherwise the container would already
        // have begun loading the real file.
        container.overrideWith(regionCatalogProvider, [](Ref) {
            return loadRegionCatalog(QStringLiteral("/nonexistent/china.json"));
        });
        QVERIFY_THROWS_EXCEPTION(FormatException, test::runTask(container.future(regionCatalogProvider)));
        // The failure stays in the provider as an error state, so code that reads it without
        // awaiting can see it too.
        QVERIFY(container.read(regionCatalogProvider).hasError());
    }

    void shippedCatalogue()
    {
        const RegionCatalog catalog = RegionCatalog::load(regionCatalogPath());
        // The provinces are counted exactly, the lower levels only by a floor, so cities and
        // districts can change a little without breaking the test.
        QCOMPARE(catalog.provinces.size(), std::size_t(31));
        QVERIFY(catalog.cities.size() > 300);
        QVERIFY(catalog.districts.size() > 2500);

        const auto beijing = catalog.select("110000", "110100", "110105");
        QVERIFY(beijing);
        // The real data also has a city that repeats its province's title, and the label shows it
        // once.
        QCOMPARE(beijing->label(), QStringLiteral("北京市 / 朝阳区"));
        QCOMPARE(catalog.districtsOf("110100").size(), std::size_t(16));

        // The shipped file must keep this city without districts, or the empty district would no
        // longer be accepted.
        const auto dongguan = catalog.select("440000", "441900", "");
        QVERIFY(dongguan);
        QCOMPARE(dongguan->label(), QStringLiteral("广东省 / 东莞市"));

        const auto hangzhou = catalog.select("330000", "330100", "330106");
        QVERIFY(hangzhou);
        QCOMPARE(hangzhou->label(), QStringLiteral("浙江省 / 杭州市 / 西湖区"));
        // The same province and city as above, now without a district: since districts exist for
        // it, there is no selection.
        QVERIFY(!catalog.select("330000", "330100", "").has_value());
    }
};

QTEST_GUILESS_MAIN(TstRegions)
#include "tst_regions.moc"
