/*
 * Builds a template by filling a default Configuration with chosen fields only, so whatever is not
 * copied here keeps its default value.
 */
#include "configfile/Template.h"

namespace mx::configfile {

Configuration TemplateOf(const Configuration& configuration) {
    Configuration kept;
    kept.kind = FileKind::Template;
    kept.saved = configuration.saved;
    kept.computer = configuration.computer;
    kept.user = configuration.user;
    kept[param::Id::ProductCode] = configuration[param::Id::ProductCode];
    for (const param::Id id : kSettings) {
        kept[id] = configuration[id];
    }
    return kept;
}

}  // namespace mx::configfile
