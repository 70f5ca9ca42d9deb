#include "platform/Document.h"

#include <nlohmann/json.hpp>

namespace mx {

std::string DocumentJson(const Document& document) {
    using Json = nlohmann::ordered_json;
    Json sections = Json::array();
    for (const DocumentSection& section : document.sections) {
        Json rows = Json::array();
        for (const DocumentRow& row : section.rows) {
            rows.push_back({{"label", row.label}, {"value", row.value}, {"unit", row.unit}});
        }
        sections.push_back({{"title", section.title}, {"rows", rows}});
    }
    Json signatures = Json::array();
    for (const DocumentSignature& signature : document.signatures) {
        signatures.push_back({{"caption", signature.caption}, {"date", signature.dateCaption}});
    }
    const Json json = {
        {"title", document.title},      {"subtitle", document.subtitle},
        {"sections", sections},         {"signaturesTitle", document.signaturesTitle},
        {"signatures", signatures},     {"footer", document.footer},
        {"page", document.pageCaption}, {"creator", document.creator}};
    // Texts that are not UTF-8 are written with the bad bytes replaced rather than refused.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace mx
