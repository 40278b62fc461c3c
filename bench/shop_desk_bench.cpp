// The shop desk over 2,000 products from the fake service: a search keystroke to the rows the
// list redraws (aim under 16 ms), and a command's reload to the redrawn desk (the "manage"
// read, its apply and the rows; aim under 100 ms).

#include "bench_wait.h"
#include "data/service_shop_repository.h"
#include "handlers_shop.h"
#include "pages/shop/shop_desk_state.h"
#include "state/session.h"
#include "support/signed_in_api.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Times the shop desk against a fake service whose shop 31 has been filled with copies of its demo
// products. Desk changes the service's record before the desk state first loads, and overrides the
// repository in the container before that state is made from it. One benchmark changes the search
// text and reads the rows and pills again; the other sends a product command, waits for it and
// reads the rows. The desk state must be released before its container is disposed.
struct Desk {
    test::SignedInApi rig{QStringLiteral("10001")};
    ProviderContainer container;
    std::unique_ptr<ShopDeskState> desk;
    Desk()
    {
        fake::FakeShop &shops = fake::FakeShop::of(rig.service);
        shops.installDemo();
        Json &products = shops.shops[31].record["products"];
        for (int i = 0; i < 2000 - 5; ++i) {
            // Copies one of the first five products by value, so growing the array cannot disturb
            // it. For i = 47 that is product 2, with id 1047 and stock 7.
            Json p = products[std::size_t(i % 5)];
            p["id"] = 1000 + i;
            p["title"] = QStringLiteral("花束 %1 号").arg(i).toStdString();
            p["stock"] = i % 40;
            products.push_back(p);
        }
        container.overrideWithValue(serviceShopRepositoryProvider, std::make_shared<ServiceShopRepository>(rig.api));
        desk = std::make_unique<ShopDeskState>(container);
        desk->setApplicationId(QStringLiteral("31"));
        bench::spinUntil([this] { return !desk->loading(); });
    }
    ~Desk()
    {
        desk.reset();
        container.dispose();
    }
};

void searchKeystroke(benchmark::State &state)
{
    Desk d;
    int n = 0;
    for (auto _ : state) {
        // Alternates between two texts, so each iteration really changes the search.
        d.desk->setProductSearch(++n % 2 ? QStringLiteral("花束 1") : QStringLiteral("花束 12"));
        benchmark::DoNotOptimize(d.desk->productRows());
        benchmark::DoNotOptimize(d.desk->productPills());
    }
    // Counts the rows of the last text searched, so it depends on whether the number of iterations
    // was odd or even.
    state.counters["rows"] = double(d.desk->productRows().size());
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);

void reloadAfterCommand(benchmark::State &state)
{
    Desk d;
    int n = 0;
    for (auto _ : state) {
        Json product = d.desk->shopRecord()->at("products")[0];
        Json body = product;
        body["id"] = "31";
        // Read from `product`, because the id in `body` has just been replaced by the shop's.
        body["product_id"] = product["id"];
        // Changes the stock from one round to the next: round 49 sends 49, round 50 sends 0.
        body["stock"] = ++n % 50;
        bench::wait(d.desk->run(ShopCommand(QStringLiteral("product"), body)));
        benchmark::DoNotOptimize(d.desk->productRows());
    }
}
BENCHMARK(reloadAfterCommand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is made, which picks its platform then; no display
    // is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
