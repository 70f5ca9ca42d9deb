// A program for the tests of starting programs: writes its arguments after the first, one a line,
// in UTF-8, into the file the first names (written whole, then renamed into place), and ends
// with status 7.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/SystemServices.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = mx::ProgramArguments(argc, argv);
    if (arguments.size() < 2) {
        return 2;
    }
    const std::filesystem::path file = mx::PathOf(arguments[1]);
    std::filesystem::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary);
        for (size_t i = 2; i < arguments.size(); ++i) {
            out << arguments[i] << '\n';
        }
    }
    std::filesystem::rename(part, file);
    return 7;
}
