// Preloaded into a program under test: reads of one named file fail with
// EIO from a given offset on (a shorter read stops at that offset first), so
// that a read error in the middle of a program's input can be provoked.
//
// ORV_TEST_FAIL_READ_PATH names the file (its canonical path) and
// ORV_TEST_FAIL_READ_AT the offset. Reads of every other file pass through.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
    using ReadFunction = ssize_t (*)(int, void *, size_t);
    static const auto next = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    const char *target = std::getenv("ORV_TEST_FAIL_READ_PATH");
    const char *at = std::getenv("ORV_TEST_FAIL_READ_AT");
    if (target != nullptr && at != nullptr) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char resolved[4096];
        const ssize_t length = readlink(link, resolved, sizeof resolved - 1);
        if (length > 0) {
            resolved[length] = '\0';
            const off_t position = lseek(fd, 0, SEEK_CUR);
            if (std::strcmp(resolved, target) == 0 && position >= 0) {
                const off_t limit = std::strtoll(at, nullptr, 10);
                if (position >= limit) {
                    errno = EIO;
                    return -1;
                }
                if (static_cast<off_t>(count) > limit - position) count = static_cast<size_t>(limit - position);
            }
        }
    }
    return next(fd, buffer, count);
}
