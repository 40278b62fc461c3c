// The contacts list over 3,000 friends with Chinese and Latin names: (a) the index sections and
// rows made from a fresh contacts state against a bare list model resetting 3,000 ready rows,
// and (b) scrolling the list offscreen in the software renderer, then 26 jumps by index letter,
// with the same row view over both models (frame times against 60 fps).

#include "pages/contacts_page/contacts_list_model.h"
#include "pages_bench.h"
#include "quick_bench.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int kFriends = 3000;
// The count includes both ends, so a range from n to n + 9 gives 10. The roles between KindRole
// and LastRole must stay contiguous, since they index the array in BareModel::Row.
constexpr int kRoles = ContactsListModel::LastRole - ContactsListModel::KindRole + 1;

// Every third friend has a Latin name with a number, such as "Dan 3", and the others a Chinese
// one, such as 李一鸣 for 1. The Latin list has one name per letter, so all 26 letters occur. The
// Chinese names repeat: 12 given names divide 24 surnames evenly, so 2,000 friends share 16 full
// names, and sorting meets many equal keys.
QList<Contact> makeFriends()
{
    static const char *const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴", "徐", "孙",
                                           "胡", "朱", "高", "林", "何", "郭", "马", "罗", "梁", "宋", "郑", "谢"};
    static const char *const given[] = {"晓雯", "一鸣", "婉清", "家乐", "建国", "芳", "磊", "静", "远", "佳", "敏", "海"};
    static const char *const latin[] = {"Amy",  "Ben",   "Cara", "Dan",  "Eve",   "Finn",  "Gina", "Hugo", "Ivy",
                                        "Jack", "Kevin", "Lily", "Max",  "Nina",  "Owen",  "Pia",  "Quinn", "Rosa",
                                        "Sam",  "Tom",   "Uma",  "Vic",  "Wendy", "Xavier", "Yuki", "Zoe"};
    QList<Contact> out;
    out.reserve(kFriends);
    for (int i = 0; i < kFriends; ++i) {
        Contact c;
        // The two id ranges, 100,000 to 102,999 and 200,000 to 202,999, do not overlap, so one
        // kind of id cannot match the other by accident.
        c.id = 100'000 + i;
        c.peerId = 200'000 + i;
        c.status = 1;
        if (i % 3 == 0)
            c.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(latin[i % std::size(latin)])).arg(i);
        else
            c.name = QString::fromUtf8(surnames[i % std::size(surnames)]) + QString::fromUtf8(given[i % std::size(given)]);
        // One friend in ten also has a remark, 300 in all.
        if (i % 10 == 0)
            c.remark = c.name + QStringLiteral("（邻居）");
        out.append(c);
    }
    return out;
}

ContactPinMap makePins()
{
    // The keys are peer ids, not contact ids: 200,042 is friend 42, "Quinn 42".
    return {{200'007, 1'765'000'000'000}, {200'042, 1'765'000'100'000}, {200'500, 1'765'000'200'000}};
}

// The baseline: a list model of ready values with the same role names.
class BareModel : public QAbstractListModel {
public:
    struct Row {
        QVariant values[kRoles];
    };
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: only the invisible root has children.
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Roles become array positions counted from KindRole. Standard roles such as
        // Qt::DisplayRole lie below it, come out negative and get an empty value.
        const int r = role - ContactsListModel::KindRole;
        if (!index.isValid() || r < 0 || r >= kRoles)
            return {};
        return rows[size_t(index.row())].values[r];
    }
    QHash<int, QByteArray> roleNames() const override { return names; }
    // The swap happens between begin and end so that an attached view discards its old rows. The
    // argument is taken by value: bareReset passes a constant list, so copying all the rows is
    // part of the baseline's time.
    void reset(std::vector<Row> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
    std::vector<Row> rows;
    QHash<int, QByteArray> names;
};

// Takes every row the model reports, section rows included, in the same order, so both models show
// the same list.
std::vector<BareModel::Row> readyRows(const ContactsListModel &model)
{
    std::vector<BareModel::Row> out(size_t(model.rowCount()));
    for (int i = 0; i < model.rowCount(); ++i)
        for (int r = 0; r < kRoles; ++r)
            out[size_t(i)].values[r] = model.data(model.index(i), ContactsListModel::KindRole + r);
    return out;
}

// What a view reads of the rows on screen (a 720-pixel window shows about twelve).
template <typename M> void readVisible(const M &model)
{
    // The minimum keeps a shorter model from being read past its end.
    for (int i = 0; i < std::min(14, model.rowCount()); ++i)
        for (int r = 0; r < kRoles; ++r)
            benchmark::DoNotOptimize(model.data(model.index(i), ContactsListModel::KindRole + r));
}

// The model is new in each iteration, so nothing computed for an earlier one can be reused.
// Reading the visible rows and one letter's offset adds the work a view would ask for, in case it
// is left until then.
void sectionsFromFreshState(benchmark::State &state)
{
    const QList<Contact> friends = makeFriends();
    const ContactPinMap pins = makePins();
    for (auto _ : state) {
        ContactsListModel model;
        model.setContent(friends, pins);
        readVisible(model);
        benchmark::DoNotOptimize(model.offsetOf(QStringLiteral("Z")));
    }
}

void bareReset(benchmark::State &state)
{
    // The rows are worked out once before the loop, which leaves only the reset and the reads to
    // be timed.
    ContactsListModel source;
    source.setContent(makeFriends(), makePins());
    const auto ready = readyRows(source);
    const auto names = source.roleNames();
    for (auto _ : state) {
        BareModel model;
        model.names = names;
        model.reset(ready);
        readVisible(model);
    }
}

// Scrolling the list frame by frame, then a jump to each of the 26 letters, over either model.
void scroll(benchmark::State &state, bool bare)
{
    ContactsListModel model;
    model.setContent(makeFriends(), makePins());
    BareModel plain;
    // The delegate's required properties are filled by role name, so the names must be in place
    // before the view gets this model.
    plain.names = model.roleNames();
    plain.reset(readyRows(model));
    // Declared after the models and before the list, so the engine outlives the items made with it
    // and the models outlive both.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppLocale::instance().attachToEngine(&engine);
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import Velmora.Kit
import Velmora.Pages.Contacts
ListView {
    width: 420; height: 720
    delegate: Item {
        id: row
        required property int kind
        required property string title
        required property string subtitle
        required property real personId
        required property string name
        required property string avatar
        required property bool selected
        required property bool first
        required property bool last
        width: ListView.view.width
        height: kind === 1 ? 28 : 64
        Text { visible: row.kind !== 2; x: 24; anchors.verticalCenter: parent.verticalCenter; text: row.title }
        ContactTile {
            visible: row.kind === 2
            anchors.fill: parent
            inset: true
            personId: row.personId; title: row.title; name: row.name; avatar: row.avatar
            subtitle: row.subtitle; selected: row.selected
        }
    }
})",
                      QUrl());
    std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem *>(component.create()));
    // create() gives null when the source does not compile or an import is not found. Stopping
    // with the component's message is clearer than a failure at first use.
    if (!list)
        qFatal("%s", qPrintable(component.errorString()));
    // Both branches need one common type for the conditional, hence the cast to QObject.
    list->setProperty("model", QVariant::fromValue<QObject *>(bare ? static_cast<QObject *>(&plain) : &model));
    QQuickWindow window;
    window.resize(420, 720);
    list->setParentItem(window.contentItem());
    window.show();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    // Waits for three frames, so that creating the first rows stays out of the figures.
    bench::spinUntil([&] { return frames > 2; });
    const QStringList letters = model.letters();
    for (auto _ : state) {
        // 64 * 1500 is the height of 1,500 contact rows, 96,000 pixels.
        bench::scrollFrameByFrame(state, *list, frames, 0, 64 * 1500, 48);
        QElapsedTimer timer;
        timer.start();
        const int first = frames;
        for (const QString &letter : letters) {
            // Skips index entries that are not a single letter, leaving only the jumps to letters.
            if (letter.size() != 1 || !letter.front().isLetter())
                continue;
            list->setProperty("contentY", model.offsetOf(letter));
            // Set after the move, so only a frame swapped later ends the wait.
            const int target = frames + 1;
            bench::spinUntil([&] { return frames >= target; }, 1000);
        }
        // Counts the frames really drawn, which can differ from the number of jumps: 30 frames in
        // 600 ms give 20 ms each, against 16.7 ms at 60 fps. Zero frames report 0 instead of
        // dividing by zero.
        const int jumps = frames - first;
        state.counters["jump_frames"] = jumps;
        state.counters["ms_per_jump_frame"] = jumps ? timer.nsecsElapsed() / 1e6 / jumps : 0;
    }
}

void scrollContacts(benchmark::State &state)
{
    scroll(state, false);
}
void scrollBareModel(benchmark::State &state)
{
    scroll(state, true);
}

} // namespace

BENCHMARK(sectionsFromFreshState)->Unit(benchmark::kMillisecond);
BENCHMARK(bareReset)->Unit(benchmark::kMillisecond);
// One pass is enough, since it already averages over many frames. A second would overwrite the
// jump counters.
BENCHMARK(scrollContacts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(scrollBareModel)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // The list imports the Velmora modules, so the runner is also given the pages' QML setup.
    return velmora::bench::runQuickBenchmarks(argc, argv, velmora::bench::setUpPagesQml);
}
