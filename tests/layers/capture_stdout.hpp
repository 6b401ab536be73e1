// Captures what a call writes on standard output, through stdio or straight
// to file descriptor 1, by pointing the descriptor at a temporary file.
#ifndef ORV_TESTS_LAYERS_CAPTURE_STDOUT_HPP
#define ORV_TESTS_LAYERS_CAPTURE_STDOUT_HPP

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace orv_test {

template <typename F> std::string CaptureStdout(F &&call)
{
    std::fflush(stdout);
    std::FILE *file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("cannot create a temporary file for standard output");
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0 || dup2(fileno(file), STDOUT_FILENO) < 0) {
        std::fclose(file);
        throw std::runtime_error("cannot redirect standard output");
    }

    call();

    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

} // namespace orv_test

#endif
