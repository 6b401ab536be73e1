// Where the store and driver tests make the directories that hold their
// archives, so that the path rule takes every base directory below them
// whatever TMPDIR holds.
#ifndef ORV_TESTS_ARCHIVE_PARENT_HPP
#define ORV_TESTS_ARCHIVE_PARENT_HPP

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace orvtest {

// Whether the path rule takes base directories of the tests below dir. It
// takes the first component named "data" of a base directory for the
// archive's own and refuses a second one, so no archive can lie below a
// directory whose path holds a "data" component; and a daily file path
// (with "-tmp" or ".overlap") must fit in 255 characters, for which the
// deepest test archive leaves dir 120.
inline bool pathRuleTakesBelow(const std::filesystem::path &dir)
{
    if (dir.native().size() > 120) {
        return false;
    }
    for (const auto &component : dir) {
        if (component == "data") {
            return false;
        }
    }
    return true;
}

// The directory below which a test makes its archives, absolute and with
// links resolved: TMPDIR when it is set, else /tmp, or /dev/shm first with
// preferMemory; the first of these and then /tmp and /dev/shm that is a
// directory the test may write and below which the path rule takes the
// archives.
inline std::string archiveParent(bool preferMemory = false)
{
    std::vector<std::string> candidates;
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') {
        candidates.emplace_back(tmpdir);
    }
    if (preferMemory) {
        candidates.emplace_back("/dev/shm");
    }
    candidates.emplace_back("/tmp");
    candidates.emplace_back("/dev/shm");
    for (const std::string &candidate : candidates) {
        std::error_code error;
        const std::filesystem::path dir = std::filesystem::canonical(candidate, error);
        if (!error && std::filesystem::is_directory(dir, error) &&
            access(dir.c_str(), W_OK | X_OK) == 0 && pathRuleTakesBelow(dir)) {
            return dir.string();
        }
    }
    return candidates.front();
}

}  // namespace orvtest

#endif
