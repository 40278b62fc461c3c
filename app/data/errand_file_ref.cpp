#include "data/errand_file_ref.h"

namespace velmora {

ErrandFileRef ErrandFileRef::fromJson(const Json &map)
{
    // "user_id" comes along but nothing needs it.
    return {jsonInt(jsonField(map, "id")), jsonText(jsonField(map, "stage")),
            jsonText(jsonField(map, "kind")), jsonText(jsonField(map, "name")),
            jsonInt(jsonField(map, "size"))};
}

} // namespace velmora
