#pragma once

#include <string>

namespace mx {

// Makes the user's config.xml at `userPath` from a newer shipped one at `shippedPath`: the
// shipped file, with what the user's file has that it lacks (languages, entries, settings) and
// with the user's texts and setting values where they differ from the file the user's was made
// from, `basePath` (empty when it is not known: then every differing text of the user's wins).
// Returns why it failed, the user's file being left as it was; an empty text when it is done.
std::string MergeShippedConfig(const std::string& shippedPath, const std::string& basePath,
                               const std::string& userPath);

}  // namespace mx
