// Path of the daily subset file of an epoch second, below the instrument's
// base directory; the month and day directories are created on the way.
//
//   <base>/<YYYY.MM>/<YYYY.MM.DD>/<prefix><YYYY.MM.DD>.<suffix>
//
// The prefix is made of the base directory's components after its one
// "data" component, each followed by a point (/archive/data/l1/pim gives
// "l1.pim."), up to the first component that begins with a blank or a tab.
#include "store.h"
#include "orv/orv_time.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

constexpr std::size_t kLongestPath = SUBSET_PATH_SIZE - 1;

// Base directory variable of an instrument letter, or nullptr.
const char *baseVariableOf(char letter)
{
    switch (letter) {
    case 'P':
    case 'p':
        return "L1_PIM_DATA_BASE_DIRECTORY";
    case 'K':
    case 'k':
        return "L1_KVEL_DATA_BASE_DIRECTORY";
    default:
        return nullptr;
    }
}

// Builds the file-name prefix from the base directory value into prefix
// (room for kLongestPath characters and the end mark) and gives its length.
// The prefix is never longer than the base value: each component taken was
// preceded by a slash, which its point replaces.
std::size_t buildPrefix(std::string_view base, std::array<char, SUBSET_PATH_SIZE> &prefix)
{
    std::size_t length = 0;
    bool dataPassed = false;
    std::size_t position = 0;
    while (position < base.size()) {
        if (base[position] == '/') {
            ++position;
            continue;
        }
        std::size_t end = base.find('/', position);
        if (end == std::string_view::npos) {
            end = base.size();
        }
        const std::string_view component = base.substr(position, end - position);
        position = end;

        if (!dataPassed) {
            dataPassed = component == "data";
            continue;
        }
        if (component == "data") {
            std::fprintf(stderr,
                         "Directory \"data\" appears multiple times in base "
                         "directory \"%s\"\n\nExiting.\n\n",
                         base.data());
            std::exit(1);
        }
        if (component.front() == ' ' || component.front() == '\t') {
            break;  // nothing after such a component is looked at
        }
        std::memcpy(prefix.data() + length, component.data(), component.size());
        length += component.size();
        prefix[length++] = '.';
    }
    prefix[length] = '\0';
    return length;
}

}  // namespace

extern "C" void determineDataFilePathAndCreateDirsAsNeeded(uint32_t seconds, const char *suffix,
                                                           char *path, char letter)
{
    const char *variable = baseVariableOf(letter);
    if (variable == nullptr) {
        std::fprintf(stderr, "Invalid instrument ID: %c.\n\nExiting.\n\n", letter);
        std::exit(1);
    }

    // Read afresh at every call.
    const char *base = std::getenv(variable);
    if (base == nullptr) {
        std::fprintf(stderr, "The environment variable %s\nhas not been defined.\n\nExiting.\n\n",
                     variable);
        std::exit(1);
    }
    if (directoryExists(base) == 0) {
        std::fprintf(stderr, "The base directory %s does not exist.\n\nExiting.\n\n", base);
        std::exit(1);
    }
    const std::string_view baseView(base);
    if (baseView.size() > kLongestPath) {
        std::fprintf(stderr,
                     "The base directory %s is longer than 255 characters.\n\nExiting.\n\n",
                     base);
        std::exit(1);
    }

    std::array<char, SUBSET_PATH_SIZE> prefix;
    if (buildPrefix(baseView, prefix) == 0) {
        std::fprintf(stderr,
                     "\"data\" directory and/or its subdirectories not found in base "
                     "directory \"%s\"\n\nExiting.\n\n",
                     base);
        std::exit(1);
    }

    // A leap second reads as 23:59:59, so it belongs to the day it ends.
    // Seconds beyond the signed range wrap to times before 1996.
    const std::tm *date = getDateFromSecondsSince1996(static_cast<int32_t>(seconds));
    const auto year = static_cast<unsigned>(date->tm_year + 1900);
    const auto month = static_cast<unsigned>(date->tm_mon + 1);
    const auto day = static_cast<unsigned>(date->tm_mday);

    std::array<char, 32> monthName;
    std::array<char, 48> dayName;
    std::snprintf(monthName.data(), monthName.size(), "%4.4u.%2.2u", year, month);
    std::snprintf(dayName.data(), dayName.size(), "%4.4u.%2.2u.%2.2u", year, month, day);

    // The daily file path is the longest path built here: when it fits the
    // caller's buffer, so do the directory paths, and nothing is created for
    // a path that could not be used. It is formatted once, into a buffer of
    // the caller's size, and copied into the caller's buffer with its checked
    // length after the directories are made.
    std::array<char, SUBSET_PATH_SIZE> full;
    const int fullLength = std::snprintf(full.data(), full.size(), "%s/%s/%s/%s%s.%s", base,
                                         monthName.data(), dayName.data(), prefix.data(),
                                         dayName.data(), suffix);
    if (fullLength < 0 || static_cast<std::size_t>(fullLength) > kLongestPath) {
        std::fprintf(stderr,
                     "The daily file path %s/%s/%s/%s%s.%s is longer than 255 "
                     "characters.\n\nExiting.\n\n",
                     base, monthName.data(), dayName.data(), prefix.data(), dayName.data(),
                     suffix);
        std::exit(1);
    }

    std::snprintf(path, SUBSET_PATH_SIZE, "%s/%s", base, monthName.data());
    if (directoryExists(path) == 0) {
        createDirectory(path);
    }
    std::snprintf(path, SUBSET_PATH_SIZE, "%s/%s/%s", base, monthName.data(), dayName.data());
    if (directoryExists(path) == 0) {
        createDirectory(path);
    }
    std::memcpy(path, full.data(), static_cast<std::size_t>(fullLength) + 1);
}
