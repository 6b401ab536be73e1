// orv_sample: writes deterministic sample data for the tests and the demo.
//
// Command line (kept stable; other tests call it by its target file path):
//
//   orv_sample ancillary DIR [--seed N]
//       Writes DIR/OrvAncillaryData through the project's own record
//       modules: clock-correlation records in consecutive ranges that cover
//       the clock readings 0 to 4294967295 (slopes close to 1, offsets
//       chosen so that adjacent ranges meet), and a handful of attitude/orbit
//       records with unit attitude vectors.
//
//   orv_sample level0 FILE --blocks N [--option O] [--count n]
//              [--clock-start X] [--clock-step S] [--partial K] [--seed N]
//       Writes a Level-0 file (FILE "-" is standard output): a header of
//       46 + 4n bytes for option 3 and 46 + 2n bytes otherwise (byte 38 the
//       option, default 2; byte 39 the count n, default 4; other bytes
//       arbitrary), then N blocks of 854 bytes, then K bytes of a partial
//       block (default 0). Block i (from 0) holds: packet header version 0,
//       type 0, secondary header flag 1, APID 0x2A5, grouping flags 3,
//       sequence count i mod 16384, packet length 847; the clock X + i*S
//       modulo 2^32, big-endian (defaults X 100000, S 1); minor frame header
//       format ID i mod 16, minor frame count i mod 16, major frame count
//       (i / 16) mod 8, the other bits varied; 842 varied data bytes.
//
//   orv_sample --help
//       Prints the usage on standard output.
//
// The same arguments and seed (default 1) always give the same bytes.
// Exit status 0 on success and after --help, 2 on a usage error, 1 on any
// other failure.

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "hdf.h"
#include "mfhdf.h"

#include "orv/ancil_records.h"
#include "orv/hdf_aosr.h"
#include "orv/hdf_ccr.h"

namespace {

constexpr const char *kUsage =
    "usage: orv_sample ancillary DIR [--seed N]\n"
    "       orv_sample level0 FILE --blocks N [--option O] [--count n]\n"
    "                  [--clock-start X] [--clock-step S] [--partial K] [--seed N]\n"
    "       orv_sample --help\n"
    "       (FILE \"-\" writes to standard output)\n";

// --help: the usage, then what each command writes.
constexpr const char *kHelp =
    "\n"
    "ancillary  writes the synthetic ancillary file DIR/OrvAncillaryData:\n"
    "           clock-correlation records for every clock reading and a few\n"
    "           attitude/orbit records.\n"
    "level0     writes a Level-0 file: a header of 46 + 2n bytes (option 2,\n"
    "           the default) or 46 + 4n bytes (option 3), count n default 4;\n"
    "           then N blocks of 854 bytes, block i with the clock reading\n"
    "           X + i*S (defaults 100000 and 1); then K bytes of a partial\n"
    "           block (default 0).\n"
    "The same arguments and seed (default 1) always give the same bytes.\n";

[[noreturn]] void usage_error(const std::string &why) {
    std::fprintf(stderr, "orv_sample: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

// Small deterministic generator (splitmix64), independent of the platform's.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    uint64_t state_;
};

// Parses a whole decimal (or 0x hexadecimal) unsigned number in [0, max].
bool parse_number(const char *text, uint64_t max, uint64_t &value) {
    if (text == nullptr || *text == '\0' || *text == '-') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

struct Options {
    uint64_t seed = 1;
    uint64_t blocks = 0;
    bool blocks_given = false;
    uint64_t option = 2;
    uint64_t count = 4;
    uint64_t clock_start = 100000;
    uint64_t clock_step = 1;
    uint64_t partial = 0;
};

// Parses the "--name value" pairs after the positional argument; `allowed`
// lists the names the subcommand takes.
Options parse_options(int argc, char **argv, int first,
                      std::initializer_list<std::string_view> allowed) {
    struct OptionLimit {
        std::string_view name;
        uint64_t Options::*field;
        uint64_t max;
    };
    static constexpr std::array<OptionLimit, 7> optionLimits{{
        {"--seed", &Options::seed, UINT64_MAX},
        {"--blocks", &Options::blocks, 100000000},
        {"--option", &Options::option, 255},
        {"--count", &Options::count, 255},
        {"--clock-start", &Options::clock_start, UINT32_MAX},
        {"--clock-step", &Options::clock_step, UINT32_MAX},
        {"--partial", &Options::partial, 853},
    }};
    Options options;
    for (int i = first; i < argc; i += 2) {
        const std::string_view name = argv[i];
        bool known = false;
        for (std::string_view a : allowed) known = known || a == name;
        const OptionLimit *limit = nullptr;
        for (const OptionLimit &s : optionLimits)
            if (s.name == name) limit = &s;
        if (!known || limit == nullptr) usage_error("unknown option " + std::string(name));
        if (i + 1 >= argc) usage_error("missing value after " + std::string(name));
        if (!parse_number(argv[i + 1], limit->max, options.*(limit->field)))
            usage_error("bad value for " + std::string(name) + ": " + argv[i + 1]);
        if (name == "--blocks") options.blocks_given = true;
    }
    return options;
}

// ---------------------------------------------------------------------------
// Ancillary file
// ---------------------------------------------------------------------------

// Clock-correlation ranges: range r covers [bounds[r], bounds[r+1]); the
// last one ends at 2^32 - 1. Each fit continues the previous one at the
// shared boundary so that the clock time has no jump.
constexpr std::array<uint32_t, 6> kRangeStarts{0u, 50000000u, 400000000u, 1500000000u,
                                                2147483648u, 3500000000u};

void set_vector(double (&v)[3], double x, double y, double z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void random_unit(Random &random, double (&v)[3]) {
    // A point on the unit sphere from two uniform numbers.
    const double z = 2.0 * random.unit() - 1.0;
    const double phi = 2.0 * std::numbers::pi * random.unit();
    const double r = std::sqrt(1.0 - z * z);
    set_vector(v, r * std::cos(phi), r * std::sin(phi), z);
}

int write_ancillary(const std::string &dir, uint64_t seed) {
    const std::string path = dir + "/OrvAncillaryData";
    Random random(seed);

    const int32 file_id = Hopen(path.c_str(), DFACC_CREATE, 0);
    if (file_id == -1) {
        std::fprintf(stderr, "orv_sample: cannot create %s\n", path.c_str());
        return 1;
    }
    Vinitialize(file_id);
    const int32 sd_id = SDstart(path.c_str(), DFACC_WRITE);
    const int32 an_id = ANstart(file_id);
    if (sd_id == -1 || an_id == -1) {
        std::fprintf(stderr, "orv_sample: cannot start the HDF4 interfaces on %s\n", path.c_str());
        if (an_id != -1) ANend(an_id);
        if (sd_id != -1) SDend(sd_id);
        Vfinish(file_id);
        Hclose(file_id);
        std::remove(path.c_str());
        return 1;
    }

    bool ok = init_cr_aosr(file_id, sd_id, an_id, "ORV attitude/orbit") == 0;
    ok = init_cr_ccr(file_id, sd_id, an_id, "ORV clock correlation") == 0 && ok;

    // Attitude/orbit records a day apart in clock ticks, over the first range.
    constexpr int kAttorbRecords = 6;
    for (int n = 0; n < kAttorbRecords && ok; ++n) {
        attorb_entry e{};
        e.sctime = 1000000u + static_cast<uint32_t>(n) * 86400u;
        e.istp_time[0] = 1997237 + n;
        e.istp_time[1] = static_cast<int32_t>(random.next() % 86400000u);
        std::snprintf(e.UT_time, sizeof e.UT_time, "97/%03d %02d:%02d", 237 + n,
                      static_cast<int>(random.next() % 24), static_cast<int>(random.next() % 60));
        const double angle = 0.1 * n + random.unit();
        set_vector(e.pri2bdy[0], std::cos(angle), -std::sin(angle), 0.0);
        set_vector(e.pri2bdy[1], std::sin(angle), std::cos(angle), 0.0);
        set_vector(e.pri2bdy[2], 0.0, 0.0, 1.0);
        e.state = static_cast<uint8_t>(1 + n % 4);
        double(*attitudes[])[3] = {&e.att_J2GCI, &e.att_RTN, &e.att_GSE, &e.att_GSM,
                                   &e.att_HSEb, &e.att_HSEa, &e.att_HS};
        for (auto *a : attitudes) random_unit(random, *a);
        double(*spins[])[3] = {&e.spin_J2GCI, &e.spin_RTN, &e.spin_GSE, &e.spin_GSM,
                               &e.spin_HSEb, &e.spin_HSEa, &e.spin_HS};
        for (auto *s : spins) set_vector(*s, 0.0, 0.0, 2.0 * std::numbers::pi / 12.0 + 0.001 * random.unit());
        double(*positions[])[3] = {&e.pos_J2GCI, &e.pos_GSE, &e.pos_GSM,
                                   &e.pos_HSEb, &e.pos_HSEa, &e.pos_HS};
        for (auto *p : positions)
            set_vector(*p, 1.5e6 * std::cos(0.01 * n), 1.5e6 * std::sin(0.01 * n),
                       1.0e4 * (random.unit() - 0.5));
        double(*velocities[])[3] = {&e.vel_J2GCI, &e.vel_GSE, &e.vel_GSM,
                                    &e.vel_HSEb, &e.vel_HSEa, &e.vel_HS};
        for (auto *v : velocities) set_vector(*v, -0.3, 0.3 + 0.01 * random.unit(), 0.01);
        ok = write_aosr(&e, -1) == 0;
    }

    // Clock ranges: seconds = reading * slope + offset, continuous at every
    // boundary. The first range starts at the epoch with offset 0.
    double seconds_at_start = 0.0;
    for (std::size_t r = 0; r < kRangeStarts.size() && ok; ++r) {
        ccr_entry c{};
        c.start = kRangeStarts[r];
        c.end = r + 1 < kRangeStarts.size() ? kRangeStarts[r + 1] : UINT32_MAX;
        c.slope = 1.0 + (random.unit() - 0.5) * 2.0e-5;
        c.offset = seconds_at_start - static_cast<double>(c.start) * c.slope;
        c.cdh = static_cast<uint8_t>(1 + r % 2);
        c.year = static_cast<uint16_t>(1997 + r);
        c.doy = static_cast<uint16_t>(1 + random.next() % 365);
        seconds_at_start = static_cast<double>(c.end) * c.slope + c.offset;
        ok = write_ccr(&c, -1) == 0;
    }

    close_wr_aosr();
    close_wr_ccr();
    ANend(an_id);
    const bool closed = SDend(sd_id) != -1 && Vfinish(file_id) != -1 && Hclose(file_id) != -1;
    if (!ok || !closed) {
        std::fprintf(stderr, "orv_sample: writing %s failed\n", path.c_str());
        std::remove(path.c_str());
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Level-0 file
// ---------------------------------------------------------------------------

constexpr std::size_t kBlockSize = 854;
constexpr std::size_t kHeaderFixed = 46;
constexpr unsigned kApid = 0x2A5;
constexpr unsigned kPacketLength = 847;

void put_be16(uint8_t *p, unsigned v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void put_be32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void fill_block(uint8_t *block, uint64_t i, const Options &o, Random &random) {
    const unsigned sequence = static_cast<unsigned>(i % 16384u);
    block[0] = static_cast<uint8_t>((0u << 5) | (0u << 4) | (1u << 3) | (kApid >> 8));
    block[1] = static_cast<uint8_t>(kApid & 0xFFu);
    put_be16(block + 2, (3u << 14) | sequence);
    put_be16(block + 4, kPacketLength);
    const uint32_t clock = static_cast<uint32_t>(o.clock_start + i * o.clock_step);
    put_be32(block + 6, clock);

    const unsigned format = static_cast<unsigned>(i % 16u);
    const unsigned minor = static_cast<unsigned>(i % 16u);
    const unsigned major = static_cast<unsigned>((i / 16u) % 8u);
    const uint8_t varied = random.byte();
    // Format ID, sun sensor ID bits, C&DH ID; collection format, major and
    // minor frame counts.
    block[10] = static_cast<uint8_t>((format << 4) | (varied & 0x0Fu));
    block[11] = static_cast<uint8_t>((varied & 0x80u) | (major << 4) | minor);
    for (std::size_t k = 12; k < kBlockSize; ++k) block[k] = random.byte();
}

int write_level0(const std::string &file, const Options &o) {
    const bool to_stdout = file == "-";
    std::FILE *out = to_stdout ? stdout : std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "orv_sample: cannot create %s: %s\n", file.c_str(),
                     std::strerror(errno));
        return 1;
    }
    Random random(o.seed);
    bool ok = true;

    const std::size_t header_size = kHeaderFixed + (o.option == 3 ? 4u : 2u) * o.count;
    std::vector<uint8_t> header(header_size);
    for (uint8_t &b : header) b = random.byte();
    header[38] = static_cast<uint8_t>(o.option);
    header[39] = static_cast<uint8_t>(o.count);
    ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();

    std::array<uint8_t, kBlockSize> block{};
    for (uint64_t i = 0; i < o.blocks && ok; ++i) {
        fill_block(block.data(), i, o, random);
        ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    }
    if (ok && o.partial > 0) {
        fill_block(block.data(), o.blocks, o, random);
        ok = std::fwrite(block.data(), 1, o.partial, out) == o.partial;
    }
    const bool closed = to_stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
    if (!ok || !closed) {
        std::fprintf(stderr, "orv_sample: writing %s failed\n", file.c_str());
        if (!to_stdout) std::remove(file.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc < 3) usage_error("missing arguments");
    const std::string_view command = argv[1];
    const std::string target = argv[2];
    if (command == "ancillary") {
        const Options o = parse_options(argc, argv, 3, {"--seed"});
        return write_ancillary(target, o.seed);
    }
    if (command == "level0") {
        const Options o = parse_options(argc, argv, 3,
                                        {"--seed", "--blocks", "--option", "--count",
                                         "--clock-start", "--clock-step", "--partial"});
        if (!o.blocks_given) usage_error("level0 needs --blocks N");
        return write_level0(target, o);
    }
    usage_error("unknown subcommand " + std::string(command));
}
