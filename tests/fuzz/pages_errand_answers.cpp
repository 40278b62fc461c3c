// What the errand screens make of a task answer: its card, the task page's blocks and buttons
// and the confirmation text; and of a terms map, the funds it holds. Input: any JSON, read as
// a task (under "task" or whole) and as reward terms (under "terms").
#include "fuzz_support.h"
#include "pages/errand/errand_rules.h"
#include "ui/errand_views.h"

#include <exception>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Json json = parseJson(bytes);
    if (json.is_discarded() || !json.is_object())
        return 0;
    const Json &inner = jsonField(json, "task");
    ErrandBoot boot;
    try {
        boot = ErrandBoot::fromJson(jsonField(json, "boot").is_object() ? jsonField(json, "boot") : Json::object());
    } catch (const std::exception &) {
    }
    try {
        const ErrandTask task = ErrandTask::fromJson(inner.is_object() ? inner : json);
        for (bool chinese : {true, false}) {
            const TaskDetailValue detail = errand::taskDetailOf(task, &boot, chinese, QStringLiteral("zh"));
            FUZZ_CHECK(task.role.isEmpty() ? !detail.showMoney && !detail.showDispute && detail.reviews.isEmpty() : true);
            for (const ReviewRowValue &review : detail.reviews)
                FUZZ_CHECK(review.stars.size() <= 5);
            FUZZ_CHECK(errand::actionButtons(task, chinese).size() == task.actions.size());
            (void)taskCardOf(task, &boot, nullptr, chinese, QStringLiteral("en"));
            (void)errand::confirmMessage(task, boot.currencies, chinese);
        }
        (void)errand::needsVerification(task, &boot);
    } catch (const std::exception &) {
    }
    return 0;
}
