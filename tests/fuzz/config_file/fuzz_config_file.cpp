// The reader of saved configurations on an arbitrary file, through the file layer and the JSON
// parser. Whatever the bytes, it must answer without a crash, a hang or a deep recursion: a
// configuration, or a refusal with its reason. A configuration it takes must be one it writes
// back the same: saved again, the text reads back as the same configuration and saves as the
// same text, and it compares equal with itself.

#include <string>

#include "configfile/Comparison.h"
#include "configfile/ConfigurationFile.h"
#include "configfile/ConfigurationJson.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using mx::fuzz::Folder;
using namespace mx::configfile;

bool Same(const Configuration& a, const Configuration& b) {
    return a.saved == b.saved && a.computer == b.computer && a.user == b.user &&
           a.values == b.values && a.memory == b.memory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = Folder().file("input.mx33");
    mx::test::WriteBytes(path, text);

    const Loaded loaded = LoadConfiguration(path);
    const Loaded direct = FromJson(text);
    FUZZ_CHECK(loaded.problem == direct.problem, "the file and its text read otherwise");
    FUZZ_CHECK(loaded.configuration.has_value() == direct.configuration.has_value(),
               "the file and its text read otherwise");
    if (!loaded.configuration) {
        FUZZ_CHECK(!loaded.problem.message.empty(), "a refusal without its reason");
        return 0;
    }
    FUZZ_CHECK(loaded.problem.message.empty(),
               "a configuration with a refusal: " + loaded.problem.text());
    const Configuration& configuration = *loaded.configuration;
    const std::string written = ToJson(configuration);
    const Loaded again = FromJson(written);
    FUZZ_CHECK(again.configuration.has_value(),
               "a configuration taken does not read back: " + again.problem.text());
    FUZZ_CHECK(Same(*again.configuration, configuration), "it reads back otherwise");
    FUZZ_CHECK(ToJson(*again.configuration) == written, "it saves back otherwise");
    FUZZ_CHECK(Compare(configuration, configuration).differences() == 0, "it differs from itself");
    return 0;
}
