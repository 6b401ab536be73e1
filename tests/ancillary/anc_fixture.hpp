// Test fixtures of the ancillary library: temporary directories, sample
// records, ancillary files written through the record modules, the loader
// run in a child process, and the filtering of HDF4's error stack out of
// captured standard error.
#ifndef ORV_TESTS_ANCILLARY_ANC_FIXTURE_HPP
#define ORV_TESTS_ANCILLARY_ANC_FIXTURE_HPP

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "hdf.h"
#include "mfhdf.h"

#include "orv/ancil_records.h"
#include "orv/ancil_subs.h"
#include "orv/hdf_aosr.h"
#include "orv/hdf_ccr.h"

namespace anc_test {

// A fresh directory below the system's temporary directory, removed with
// everything in it at the end of the scope.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv_anc_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Attitude/orbit record n with every field distinct: vector k of record n
// holds (1000n + 10k + 1, ... + 2, ... + 3) / 8, exact in binary.
inline attorb_entry sample_aosr(int n) {
    attorb_entry e{};
    e.sctime = 1u + 1000u * static_cast<uint32_t>(n);
    e.istp_time[0] = 1997237 + n;
    e.istp_time[1] = 3600000 * n + 17;
    std::memcpy(e.UT_time, "1997-237T12:3", 13);  // 13 characters, no zero
    e.UT_time[12] = static_cast<char>('0' + n % 10);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e.pri2bdy[r][c] = n + 0.25 * (3 * r + c);
    e.state = static_cast<uint8_t>(1 + n % 4);
    double *vectors = &e.att_J2GCI[0];
    for (int k = 0; k < ATTORB_VECTOR_COUNT; ++k)
        for (int j = 0; j < 3; ++j) vectors[3 * k + j] = (1000.0 * n + 10.0 * k + j + 1) / 8.0;
    return e;
}

inline ccr_entry sample_ccr(int n) {
    ccr_entry c{};
    c.start = 1000000u * static_cast<uint32_t>(n) + 2147483000u;  // some above 2^31
    c.end = c.start + 1000000u;
    c.slope = 1.0 + n / 1024.0;
    c.offset = -12.5 * n;
    c.cdh = static_cast<uint8_t>(1 + n % 2);
    c.year = static_cast<uint16_t>(1997 + n);
    c.doy = static_cast<uint16_t>(237 + n);
    return c;
}

// What an ancillary file made by write_ancillary holds.
struct FileContents {
    bool aosr = true;              // the attitude/orbit Vgroup and Vdata
    bool dataset = true;           // the matrix dataset (only with aosr)
    bool ccr = true;               // the clock-correlation Vgroup and Vdata
    std::vector<attorb_entry> aosr_records;
    std::vector<ccr_entry> ccr_records;
};

// Writes an ancillary file through the record modules and returns whether
// every step gave success. Without the dataset, the create is handed an
// invalid dataset interface so that the dataset steps fail.
inline bool write_ancillary(const std::string &path, const FileContents &contents) {
    const int32 file_id = Hopen(path.c_str(), DFACC_CREATE, 0);
    if (file_id == -1) return false;
    Vinitialize(file_id);
    const int32 sd_id = SDstart(path.c_str(), DFACC_WRITE);
    const int32 an_id = ANstart(file_id);
    bool ok = sd_id != -1 && an_id != -1;
    if (contents.aosr) {
        ok = init_cr_aosr(file_id, contents.dataset ? sd_id : -1, an_id, "Attitude Orbit") == 0 && ok;
        for (attorb_entry e : contents.aosr_records) {
            const int32_t written = write_aosr(&e, -1);
            ok = ok && (written == 0 || !contents.dataset);
        }
        close_wr_aosr();
    }
    if (contents.ccr) {
        ok = init_cr_ccr(file_id, sd_id, an_id, "Clock Correlation") == 0 && ok;
        for (ccr_entry c : contents.ccr_records) ok = write_ccr(&c, -1) == 0 && ok;
        close_wr_ccr();
    }
    ANend(an_id);
    SDend(sd_id);
    Vfinish(file_id);
    return Hclose(file_id) != -1 && ok;
}

inline FileContents good_contents(int aosr_count, int ccr_count) {
    FileContents contents;
    for (int n = 0; n < aosr_count; ++n) contents.aosr_records.push_back(sample_aosr(n));
    for (int n = 0; n < ccr_count; ++n) contents.ccr_records.push_back(sample_ccr(n));
    return contents;
}

struct ChildResult {
    int status = -1;      // exit status, -1 when the child did not exit
    std::string stderr_text;
};

// Runs `body` in a child process, which ends with status 0 when the body
// returns, and collects the child's exit status and standard error.
inline ChildResult in_child(const std::function<void()> &body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    close(pipe_fds[1]);
    ChildResult result;
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) result.stderr_text.append(chunk, n);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Runs the loader in a child process.
inline ChildResult load_in_child(const char *path) {
    return in_child([path] { init_ORVancillary(path); });
}

// Captured standard error without HDF4's error stack, whose entries
// ("HDF error: ..." and a tab-indented "Detected in ..." line) depend on the
// library's internals; what remains is this system's own text.
inline std::string without_hdf_stack(const std::string &text) {
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line)) {
        if (line.rfind("HDF error: ", 0) == 0 || line.rfind("\tDetected in ", 0) == 0) continue;
        kept += line;
        kept += '\n';
    }
    if (!text.empty() && text.back() != '\n' && !kept.empty()) kept.pop_back();
    return kept;
}

// TEXT as one word of a shell command line: in single quotes, each single
// quote in it ended, escaped and begun again, so that a path with blanks,
// quotes or $ in it (as one below an unusual TMPDIR) reaches the program
// whole.
inline std::string shell_word(const std::string &text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'') word += "'\\''";
        else word += c;
    }
    return word + "'";
}

// Standard output of a shell command, such as HDF4's own dump tool.
inline std::string command_output(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

#ifdef ORV_HDP
// What HDF4's own dump tool, the independent reader of the files, prints on
// standard output for the file at PATH, asked with ARGUMENTS (a dump
// subcommand and its options).
inline std::string hdp_output(const std::string &arguments, const std::string &path) {
    return command_output(shell_word(ORV_HDP) + " " + arguments + " " + shell_word(path));
}
#endif

}  // namespace anc_test

#endif
