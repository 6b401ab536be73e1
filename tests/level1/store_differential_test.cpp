// Differential test of the daily subset store, both builds: seeded random
// cases of several runs of several groups over several days (midnight and
// the leap-second day among them), with exact copies, conflicting records,
// records out of order, re-runs and regrouped re-runs, and daily and
// ".overlap" files (their headers too) damaged between runs as a failed
// run or a hand edit leaves them. Every run is filed through the store and
// through the plain model of store_reference.hpp; afterwards every file
// below the base directory must equal the model's byte for byte, and no
// "-tmp" may remain.
//
// A failing case prints its seed; setting ORV_STORE_DIFF_SEED to that
// seed runs that case alone.
#include "store_reference.hpp"
#include "store_support.hpp"

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

using namespace storetest;
using storeref::dayStartOf;
using storeref::secondsOf;
using storeref::StoreModel;

using Group = std::vector<Bytes>;
using Run = std::vector<Group>;

constexpr int kCasesPerKind = 30;
constexpr int kFailuresShown = 3;

struct BuildInfo {
    const char *name;
    std::size_t size;
    std::uint32_t dataTypeId;
    const char *variable;
    const char *baseDir;
    const char *prefix;
    void (*put)(const std::vector<Bytes> &);
};

template <class Build>
BuildInfo infoOf(const char *name)
{
    return BuildInfo{name,           Build::size,   Build::dataTypeId, Build::variable,
                     Build::baseDir, Build::prefix, &putGroup<Build>};
}

const BuildInfo &pimInfo()
{
    static const BuildInfo info = infoOf<PimBuild>("Pim");
    return info;
}

const BuildInfo &kvelInfo()
{
    static const BuildInfo info = infoOf<KvelBuild>("Kvel");
    return info;
}

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t below(std::uint64_t n) { return engine_() % n; }
    std::uint64_t between(std::uint64_t low, std::uint64_t high)
    {
        return low + below(high - low + 1);
    }
    bool chance(unsigned percent) { return below(100) < percent; }
    unsigned char byte() { return static_cast<unsigned char>(engine_()); }

private:
    std::mt19937_64 engine_;
};

void setSeconds(Bytes &record, std::uint32_t seconds)
{
    std::memcpy(record.data() + storeref::kSecondsOffset, &seconds, sizeof seconds);
}

// Makes the records of one case: a few consecutive days (often the day
// of the leap second, sometimes 1996-01-01), seconds drawn mostly from
// narrow windows at the start, the end and one point inside each day, so
// that seconds meet often; every record made is remembered by its seconds
// for later copies and conflicts.
class RecordMaker {
public:
    RecordMaker(std::uint64_t seed, std::size_t size) : rng(seed), size_(size)
    {
        const unsigned pick = static_cast<unsigned>(rng.below(10));
        if (pick < 2) {
            firstDay_ = static_cast<std::uint32_t>(storeref::kFirstDayAfterLeap - 1 - rng.below(2));
        } else if (pick < 3) {
            firstDay_ = 0;
        } else {
            firstDay_ = static_cast<std::uint32_t>(rng.below(12000));
        }
        dayCount_ = static_cast<std::uint32_t>(rng.between(1, 3));
        inner_ = static_cast<std::uint32_t>(rng.between(1000, 80000));
    }

    Rng rng;

    std::vector<std::uint32_t> days() const
    {
        std::vector<std::uint32_t> all;
        for (std::uint32_t d = 0; d < dayCount_; ++d) {
            all.push_back(firstDay_ + d);
        }
        return all;
    }

    std::uint32_t randomDay()
    {
        return firstDay_ + static_cast<std::uint32_t>(rng.below(dayCount_));
    }

    // A second of the given day; never 0.
    std::uint32_t secondOf(std::uint32_t day)
    {
        const std::uint32_t start = dayStartOf(day);
        const std::uint32_t length = dayStartOf(day + 1) - start;
        if (day + 1 == storeref::kFirstDayAfterLeap && rng.chance(4)) {
            return storeref::kLeapSecond;
        }
        std::uint32_t offset;
        const unsigned where = static_cast<unsigned>(rng.below(10));
        if (where < 3) {
            offset = static_cast<std::uint32_t>(rng.below(300));
        } else if (where < 6) {
            offset = length - 1 - static_cast<std::uint32_t>(rng.below(300));
        } else if (where < 9) {
            offset = inner_ + static_cast<std::uint32_t>(rng.below(600));
        } else {
            offset = static_cast<std::uint32_t>(rng.below(length));
        }
        return std::max<std::uint32_t>(start + offset, 1);
    }

    std::uint32_t randomSecond() { return secondOf(randomDay()); }

    Bytes fresh(std::uint32_t seconds)
    {
        Bytes record(size_);
        for (auto &b : record) {
            b = rng.byte();
        }
        setSeconds(record, seconds);
        if (seconds != 0) {
            made_[seconds].push_back(record);
        }
        return record;
    }

    // The same seconds as record, one other byte changed.
    Bytes conflictOf(const Bytes &record)
    {
        Bytes other = record;
        std::size_t at = rng.below(size_ - 4);
        if (at >= storeref::kSecondsOffset) {
            at += 4;
        }
        other[at] = static_cast<unsigned char>(other[at] ^ rng.between(1, 255));
        made_[secondsOf(other.data())].push_back(other);
        return other;
    }

    // A record of the given seconds: now and then an exact copy of one
    // made before with these seconds, or a conflicting one; else new.
    Bytes at(std::uint32_t seconds)
    {
        const auto found = made_.find(seconds);
        if (found != made_.end()) {
            const unsigned pick = static_cast<unsigned>(rng.below(100));
            const Bytes &earlier = found->second[rng.below(found->second.size())];
            if (pick < 10) {
                return earlier;
            }
            if (pick < 18) {
                return conflictOf(earlier);
            }
        }
        return fresh(seconds);
    }

    std::size_t groupSize()
    {
        const unsigned pick = static_cast<unsigned>(rng.below(100));
        if (pick < 40) {
            return rng.between(1, 10);
        }
        if (pick < 75) {
            return rng.between(11, 100);
        }
        return rng.between(101, 1000);
    }

    // Records in rising seconds from a random start (a stream as a
    // Level-0 file gives it), with repeated seconds, gaps and, when
    // backJumps, an occasional step back.
    Group ascending(std::size_t count, bool backJumps)
    {
        Group group;
        std::uint32_t seconds = randomSecond();
        for (std::size_t i = 0; i < count; ++i) {
            group.push_back(at(seconds));
            const unsigned step = static_cast<unsigned>(rng.below(100));
            if (step < 70) {
                seconds += 1;
            } else if (step < 80) {
                // the same second again
            } else if (step < 95) {
                seconds += static_cast<std::uint32_t>(rng.between(2, 4));
            } else {
                seconds += static_cast<std::uint32_t>(rng.between(5, 60));
            }
            if (backJumps && rng.chance(4)) {
                const auto back = static_cast<std::uint32_t>(rng.between(1, 600));
                seconds = seconds > back ? seconds - back : 1;
            }
        }
        return group;
    }

    // Records of random seconds over the case's days. Each change of day
    // is a visit of its own, and most visits end with a rewrite of the
    // whole file, so these groups are kept short.
    Group scattered(std::size_t count)
    {
        count = std::min<std::size_t>(count, 200);
        Group group;
        for (std::size_t i = 0; i < count; ++i) {
            group.push_back(at(randomSecond()));
        }
        return group;
    }

    // One group of a random kind; with zeroes, now and then a record whose
    // seconds are 0 stands inside it, and the records after it are not filed.
    Group anyGroup(bool zeroes)
    {
        const std::size_t count = groupSize();
        const unsigned kind = static_cast<unsigned>(rng.below(3));
        Group group = kind == 0   ? ascending(count, false)
                      : kind == 1 ? ascending(count, true)
                                  : scattered(count);
        if (zeroes && rng.chance(6)) {
            group.insert(group.begin() + static_cast<long>(rng.below(group.size() + 1)), fresh(0));
        }
        return group;
    }

    Run anyRun(bool zeroes)
    {
        Run run;
        const std::size_t groups = rng.between(1, 4);
        for (std::size_t g = 0; g < groups; ++g) {
            run.push_back(anyGroup(zeroes));
        }
        return run;
    }

    // The records of a run, cut into groups of other sizes.
    Run regrouped(const Run &run)
    {
        Group all;
        for (const Group &group : run) {
            all.insert(all.end(), group.begin(), group.end());
        }
        Run cut;
        for (std::size_t from = 0; from < all.size();) {
            const std::size_t count = std::min(groupSize(), all.size() - from);
            cut.emplace_back(all.begin() + static_cast<long>(from),
                             all.begin() + static_cast<long>(from + count));
            from += count;
        }
        return cut;
    }

    // A run again with changes, as a reprocessed file gives it: a few
    // records conflict with what was filed, new seconds come in between,
    // some records are missing and a few stand in another place.
    Run changed(const Run &run)
    {
        Run out;
        for (const Group &group : run) {
            Group next;
            for (const Bytes &record : group) {
                const unsigned pick = static_cast<unsigned>(rng.below(100));
                const std::uint32_t seconds = secondsOf(record.data());
                if (seconds == 0) {
                    next.push_back(record);
                } else if (pick < 4) {
                    next.push_back(conflictOf(record));
                } else if (pick < 8) {
                    next.push_back(record);
                    next.push_back(at(seconds + 1));
                } else if (pick < 10) {
                    // dropped
                } else {
                    next.push_back(record);
                }
            }
            for (int swaps = static_cast<int>(rng.below(3)); swaps > 0 && next.size() > 1;
                 --swaps) {
                std::swap(next[rng.below(next.size())], next[rng.below(next.size())]);
            }
            if (!next.empty()) {
                out.push_back(next);
            }
        }
        return out;
    }

private:
    std::size_t size_;
    std::uint32_t firstDay_ = 0;
    std::uint32_t dayCount_ = 1;
    std::uint32_t inner_ = 0;
    std::map<std::uint32_t, std::vector<Bytes>> made_;
};

// A fresh directory for one case, removed with everything in it at the
// end. It lies below TMPDIR when that is set (and the path rule takes
// archives below it); otherwise in memory (/dev/shm) where that is at
// hand, since the store flushes every rewrite to disk and the cases make
// thousands of them, else below /tmp.
class CaseDir {
public:
    CaseDir()
    {
        const std::string parent = orvtest::archiveParent(true);
        std::string pattern = parent + "/orv-diff-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~CaseDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    CaseDir(const CaseDir &) = delete;
    CaseDir &operator=(const CaseDir &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The case and run that the store is filing, named on standard error if
// the store ends the process (every failure of the store does). The store
// runs in the test's own process: a child process for every run would
// make the cases several times slower.
std::string &filingNow()
{
    static std::string text;
    return text;
}

void nameCaseOnExit()
{
    if (!filingNow().empty()) {
        std::fprintf(stderr, "The store ended the process while filing %s\n", filingNow().c_str());
    }
}

// The bytes of a file, read in one piece.
Bytes wholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// One case: a base directory of its own, the model beside it, and the
// comparison of the two after each run.
class Harness {
public:
    Harness(const BuildInfo &build, RecordMaker &maker, std::string label)
        : build_(build), maker_(maker), model_(build.size, build.dataTypeId, build.prefix),
          label_(std::move(label))
    {
        static const bool registered = std::atexit(nameCaseOnExit) == 0;
        (void)registered;
        base_ = dir_.path() + "/" + build.baseDir;
        fs::create_directories(base_);
        setenv(build.variable, base_.c_str(), 1);
    }

    const StoreModel &model() const { return model_; }
    std::size_t recordSize() const { return build_.size; }

    // Files the groups of one run through the store and the model; true
    // when every file matches, else failure() says what differs.
    bool fileRun(const Run &groups)
    {
        failure_ = run(groups);
        return failure_.empty();
    }

    const std::string &failure() const { return failure_; }

    // Puts a file in place on disk and in the model alike.
    void setFile(const std::string &relative, const Bytes &bytes)
    {
        const std::string full = base_ + "/" + relative;
        fs::create_directories(fs::path(full).parent_path());
        writeFile(full, bytes);
        model_.files[relative] = bytes;
    }

    bool has(const std::string &relative) const { return model_.files.count(relative) != 0; }
    const Bytes &bytesOf(const std::string &relative) const { return model_.files.at(relative); }

    // The days of the case whose daily file exists.
    std::vector<std::uint32_t> filedDays() const
    {
        std::vector<std::uint32_t> found;
        for (const std::uint32_t day : maker_.days()) {
            if (has(model_.dailyPath(day))) {
                found.push_back(day);
            }
        }
        return found;
    }

    std::vector<Bytes> recordsOf(const std::string &relative) const
    {
        const Bytes &bytes = bytesOf(relative);
        std::vector<Bytes> records;
        for (std::size_t at = storeref::kHeaderSize; at + build_.size <= bytes.size();
             at += build_.size) {
            records.emplace_back(bytes.begin() + static_cast<long>(at),
                                 bytes.begin() + static_cast<long>(at + build_.size));
        }
        return records;
    }

private:
    std::string run(const Run &groups)
    {
        ++runs_;
        filingNow() = label_ + " run " + std::to_string(runs_);
        for (const Group &group : groups) {
            build_.put(group);
        }
        filingNow().clear();
        for (const Group &group : groups) {
            model_.putGroup(group);
        }
        const std::string difference = compare();
        return difference.empty() ? difference : "run " + std::to_string(runs_) + ": " + difference;
    }

    std::string compare() const
    {
        std::map<std::string, Bytes> disk;
        for (const auto &entry : fs::recursive_directory_iterator(base_)) {
            if (entry.is_regular_file()) {
                disk[fs::relative(entry.path(), base_).string()] = wholeFile(entry.path().string());
            }
        }
        for (const auto &[name, bytes] : disk) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, "-tmp") == 0) {
                return "\"" + name + "\" remains after the run";
            }
        }
        std::set<std::string> names;
        for (const auto &entry : disk) {
            names.insert(entry.first);
        }
        for (const auto &entry : model_.files) {
            names.insert(entry.first);
        }
        for (const std::string &name : names) {
            const auto onDisk = disk.find(name);
            const auto expected = model_.files.find(name);
            if (onDisk == disk.end()) {
                return "\"" + name + "\" is missing (the reference holds " +
                       std::to_string(expected->second.size()) + " bytes)";
            }
            if (expected == model_.files.end()) {
                return "\"" + name + "\" is not in the reference (" +
                       std::to_string(onDisk->second.size()) + " bytes)";
            }
            if (onDisk->second != expected->second) {
                return describe(name, onDisk->second, expected->second);
            }
        }
        return "";
    }

    // The first differing byte of a file and the records around it.
    std::string describe(const std::string &name, const Bytes &store, const Bytes &reference) const
    {
        const std::size_t common = std::min(store.size(), reference.size());
        std::size_t offset = 0;
        while (offset < common && store[offset] == reference[offset]) {
            ++offset;
        }
        std::ostringstream text;
        text << "\"" << name << "\" differs at offset " << offset << " (store " << store.size()
             << " bytes, reference " << reference.size() << " bytes)";
        const bool daily = name.size() > 4 && name.compare(name.size() - 4, 4, ".sub") == 0;
        const std::size_t first = daily ? storeref::kHeaderSize : 0;
        if (offset >= first) {
            const std::size_t index = (offset - first) / build_.size;
            const std::size_t at = first + index * build_.size;
            text << ", record " << index;
            if (at + build_.size <= store.size()) {
                text << ", store seconds " << secondsOf(store.data() + at);
            }
            if (at + build_.size <= reference.size()) {
                text << ", reference seconds " << secondsOf(reference.data() + at);
            }
        }
        return text.str();
    }

    const BuildInfo &build_;
    RecordMaker &maker_;
    StoreModel model_;
    std::string label_;
    CaseDir dir_;
    std::string base_;
    int runs_ = 0;
    std::string failure_;
};

// What a visit to a damaged day brings in the next run.
enum class Visit { Later, Copies, Conflicts, Random };

// A group of records of one day, chosen as visit says.
Group visitOf(RecordMaker &maker, const Harness &harness, std::uint32_t day, Visit visit)
{
    const std::string path = harness.model().dailyPath(day);
    const std::vector<Bytes> present =
        harness.has(path) ? harness.recordsOf(path) : std::vector<Bytes>{};
    const std::uint32_t dayEnd = dayStartOf(day + 1) - 1;
    Group group;
    const std::size_t count = maker.rng.between(1, 20);
    switch (visit) {
    case Visit::Later: {
        std::uint32_t latest = 0;
        for (const Bytes &record : present) {
            latest = std::max(latest, secondsOf(record.data()));
        }
        std::uint32_t seconds = std::max(latest, dayStartOf(day));
        for (std::size_t i = 0; i < count && seconds < dayEnd; ++i) {
            seconds += static_cast<std::uint32_t>(maker.rng.between(1, 3));
            seconds = std::min(seconds, dayEnd);
            group.push_back(maker.fresh(seconds));
        }
        break;
    }
    case Visit::Copies:
        if (!present.empty()) {
            const std::size_t from = maker.rng.below(present.size());
            for (std::size_t i = from; i < present.size() && i - from < count; ++i) {
                if (secondsOf(present[i].data()) != 0) {
                    group.push_back(present[i]);
                }
            }
        }
        break;
    case Visit::Conflicts:
        for (std::size_t i = 0; i < count && !present.empty(); ++i) {
            const Bytes &record = present[maker.rng.below(present.size())];
            if (secondsOf(record.data()) != 0) {
                group.push_back(maker.conflictOf(record));
            }
        }
        break;
    case Visit::Random:
        for (std::size_t i = 0; i < count; ++i) {
            group.push_back(maker.at(maker.secondOf(day)));
        }
        break;
    }
    if (group.empty()) {
        group.push_back(maker.at(maker.secondOf(day)));
    }
    return group;
}

// Adds to a run one visit to each of the given days, at random places.
void visitDays(Run &run, RecordMaker &maker, const Harness &harness,
               const std::vector<std::uint32_t> &days, Visit visit)
{
    for (const std::uint32_t day : days) {
        const Visit chosen =
            visit == Visit::Random ? static_cast<Visit>(maker.rng.below(4)) : visit;
        run.insert(run.begin() + static_cast<long>(maker.rng.below(run.size() + 1)),
                   visitOf(maker, harness, day, chosen));
    }
}

// Up to count distinct days out of days, in random order.
std::vector<std::uint32_t> someOf(RecordMaker &maker, std::vector<std::uint32_t> days,
                                  std::size_t count)
{
    for (std::size_t i = days.size(); i > 1; --i) {
        std::swap(days[i - 1], days[maker.rng.below(i)]);
    }
    days.resize(std::min(days.size(), count));
    return days;
}

Bytes garbage(RecordMaker &maker, std::size_t count)
{
    Bytes bytes(count);
    for (auto &b : bytes) {
        b = maker.rng.byte();
    }
    return bytes;
}

enum class Kind { Mixed, Reruns, PartialDaily, UnsortedDaily, TornOverlap, FailedRun, DamagedHeader };

const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Mixed:
        return "Mixed";
    case Kind::Reruns:
        return "Reruns";
    case Kind::PartialDaily:
        return "PartialDaily";
    case Kind::UnsortedDaily:
        return "UnsortedDaily";
    case Kind::TornOverlap:
        return "TornOverlap";
    case Kind::FailedRun:
        return "FailedRun";
    case Kind::DamagedHeader:
        return "DamagedHeader";
    }
    return "?";
}

// Each kind of case files its runs through harness.fileRun and gives an
// empty text when the store matched the model after every run, else the
// first difference.

// Runs of random groups, some with a record of seconds 0 inside.
std::string mixedCase(RecordMaker &maker, Harness &harness)
{
    const std::size_t runs = maker.rng.between(2, 4);
    for (std::size_t r = 0; r < runs; ++r) {
        if (!harness.fileRun(maker.anyRun(true))) {
            return harness.failure();
        }
    }
    return "";
}

// A run filed again as it was, then regrouped, then changed as a
// reprocessed file changes it, and that filed again and regrouped.
std::string rerunsCase(RecordMaker &maker, Harness &harness)
{
    Run first;
    const std::size_t groups = maker.rng.between(1, 4);
    for (std::size_t g = 0; g < groups; ++g) {
        first.push_back(maker.rng.chance(70) ? maker.ascending(maker.rng.between(100, 1000), false)
                                             : maker.anyGroup(false));
    }
    const Run second = maker.changed(first);
    for (const Run &run :
         {first, first, maker.regrouped(first), second, second, maker.regrouped(second)}) {
        if (!harness.fileRun(run)) {
            return harness.failure();
        }
    }
    return "";
}

// Files a run, changes the daily files of one to three of its days as
// damage says (on disk and in the model alike), then files another run
// with a visit to each of those days at a random place, and the first run
// again.
std::string refileDamagedDays(RecordMaker &maker, Harness &harness,
                              const std::function<void(Bytes &)> &damage)
{
    const Run first = maker.anyRun(false);
    if (!harness.fileRun(first)) {
        return harness.failure();
    }
    const auto damaged = someOf(maker, harness.filedDays(), maker.rng.between(1, 3));
    for (const std::uint32_t day : damaged) {
        const std::string path = harness.model().dailyPath(day);
        Bytes bytes = harness.bytesOf(path);
        damage(bytes);
        harness.setFile(path, bytes);
    }
    Run second = maker.anyRun(false);
    visitDays(second, maker, harness, damaged, Visit::Random);
    if (!harness.fileRun(second) || !harness.fileRun(first)) {
        return harness.failure();
    }
    return "";
}

// Daily files left with a part of a record at their end, with their
// header alone or with less than a header, then visited again.
std::string partialDailyCase(RecordMaker &maker, Harness &harness)
{
    const std::size_t size = harness.recordSize();
    return refileDamagedDays(maker, harness, [&](Bytes &bytes) {
        switch (maker.rng.below(5)) {
        case 0: {  // a record written in part
            const Bytes tail = garbage(maker, maker.rng.between(1, size - 1));
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            break;
        }
        case 1:  // the last record cut short
            bytes.resize(bytes.size() - maker.rng.between(1, size - 1));
            break;
        case 2:  // the header alone
            bytes.resize(storeref::kHeaderSize);
            break;
        case 3:  // less than a header
            bytes.resize(maker.rng.below(storeref::kHeaderSize));
            break;
        default: {  // the header and part of a record
            bytes.resize(storeref::kHeaderSize);
            const Bytes tail = garbage(maker, maker.rng.between(1, size - 1));
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            break;
        }
        }
    });
}

// Daily files left unsorted, or with a second twice, and no "-tmp" beside
// them, as an older run that failed before its rewrite or a hand edit
// leaves them, then visited again.
std::string unsortedDailyCase(RecordMaker &maker, Harness &harness)
{
    const Run first = maker.anyRun(false);
    if (!harness.fileRun(first)) {
        return harness.failure();
    }
    auto damaged = someOf(maker, harness.filedDays(), maker.rng.between(1, 2));
    for (const std::uint32_t day : damaged) {
        const std::string path = harness.model().dailyPath(day);
        std::vector<Bytes> records = harness.recordsOf(path);
        switch (maker.rng.below(5)) {
        case 0:  // a new record of the day put in, and two records swapped
            records.push_back(maker.fresh(maker.secondOf(day)));
            std::swap(records[maker.rng.below(records.size() - 1)], records.back());
            break;
        case 1: {  // the last record moved forward
            const Bytes last = records.back();
            records.pop_back();
            records.insert(records.begin() + static_cast<long>(maker.rng.below(records.size() + 1)),
                           last);
            break;
        }
        case 2:  // a copy of an earlier record at the end
            records.push_back(records[maker.rng.below(records.size())]);
            break;
        case 3:  // a conflicting record of an earlier second at the end
            records.push_back(maker.conflictOf(records[maker.rng.below(records.size())]));
            break;
        default:  // an earlier second put in at a random place
            records.insert(records.begin() + static_cast<long>(maker.rng.below(records.size() + 1)),
                           maker.fresh(maker.secondOf(day)));
            break;
        }
        std::vector<Bytes> parts{harness.model().header()};
        parts.insert(parts.end(), records.begin(), records.end());
        harness.setFile(path, concat(parts));
    }
    // A day without a file gets one written by hand, out of order.
    for (const std::uint32_t day : maker.days()) {
        const std::string path = harness.model().dailyPath(day);
        if (!harness.has(path) && maker.rng.chance(50)) {
            std::vector<Bytes> parts{harness.model().header()};
            for (std::size_t i = maker.rng.between(2, 6); i > 0; --i) {
                parts.push_back(maker.fresh(maker.secondOf(day)));
            }
            harness.setFile(path, concat(parts));
            damaged.push_back(day);
        }
    }
    Run second = maker.rng.chance(50) ? first : maker.anyRun(false);
    visitDays(second, maker, harness, damaged, Visit::Random);
    if (!harness.fileRun(second) || !harness.fileRun(maker.regrouped(first))) {
        return harness.failure();
    }
    return "";
}

// ".overlap" files left with a part of a record at their end, then added
// to by the next rewrites.
std::string tornOverlapCase(RecordMaker &maker, Harness &harness)
{
    const std::size_t size = harness.recordSize();
    // Conflicts in the first runs fill ".overlap" files.
    Run first = maker.anyRun(false);
    visitDays(first, maker, harness, maker.days(), Visit::Random);
    if (!harness.fileRun(first)) {
        return harness.failure();
    }
    std::vector<std::uint32_t> days = harness.filedDays();
    Run conflicts;
    visitDays(conflicts, maker, harness, days, Visit::Conflicts);
    if (!harness.fileRun(conflicts)) {
        return harness.failure();
    }
    // A write of ".overlap" cut short, or one with a part of a record
    // alone where there was none.
    const auto damaged = someOf(maker, days, maker.rng.between(1, 3));
    for (const std::uint32_t day : damaged) {
        const std::string path = harness.model().dailyPath(day) + ".overlap";
        Bytes bytes = harness.has(path) ? harness.bytesOf(path) : Bytes{};
        if (bytes.size() >= size && maker.rng.chance(50)) {
            bytes.resize(bytes.size() - maker.rng.between(1, size - 1));
        } else {
            const Bytes tail = garbage(maker, maker.rng.between(1, size - 1));
            bytes.insert(bytes.end(), tail.begin(), tail.end());
        }
        harness.setFile(path, bytes);
    }
    Run second = maker.anyRun(false);
    visitDays(second, maker, harness, damaged, Visit::Conflicts);
    Run third;
    visitDays(third, maker, harness, damaged, Visit::Random);
    if (!harness.fileRun(second) || !harness.fileRun(third) || !harness.fileRun(first)) {
        return harness.failure();
    }
    return "";
}

// Days left as a run that failed after its appends and before its
// rewrite leaves them: records appended out of order (or none, when it
// failed right after making "-tmp"), perhaps a part of a record, and a
// "-tmp" beside the file, empty or partly written; then visited again.
std::string failedRunCase(RecordMaker &maker, Harness &harness)
{
    const std::size_t size = harness.recordSize();
    const Run first = maker.anyRun(false);
    if (!harness.fileRun(first)) {
        return harness.failure();
    }
    const auto damaged = someOf(maker, harness.filedDays(), maker.rng.between(1, 2));
    for (const std::uint32_t day : damaged) {
        const std::string path = harness.model().dailyPath(day);
        Bytes bytes = harness.bytesOf(path);
        if (maker.rng.chance(80)) {
            const std::vector<Bytes> present = harness.recordsOf(path);
            for (std::size_t i = maker.rng.between(1, 30); i > 0; --i) {
                const unsigned pick = static_cast<unsigned>(maker.rng.below(3));
                const Bytes record =
                    pick == 0   ? present[maker.rng.below(present.size())]
                    : pick == 1 ? maker.conflictOf(present[maker.rng.below(present.size())])
                                : maker.fresh(maker.secondOf(day));
                bytes.insert(bytes.end(), record.begin(), record.end());
            }
        }
        if (maker.rng.chance(30)) {
            const Bytes tail = garbage(maker, maker.rng.between(1, size - 1));
            bytes.insert(bytes.end(), tail.begin(), tail.end());
        }
        harness.setFile(path, bytes);

        Bytes tmp;
        const unsigned kindOfTmp = static_cast<unsigned>(maker.rng.below(3));
        if (kindOfTmp == 1) {
            tmp = harness.model().header();
            const std::vector<Bytes> present = harness.recordsOf(path);
            for (std::size_t i = 0; i < present.size() / 2; ++i) {
                tmp.insert(tmp.end(), present[i].begin(), present[i].end());
            }
        } else if (kindOfTmp == 2) {
            tmp = garbage(maker, maker.rng.between(1, 3 * size));
        }
        harness.setFile(path + "-tmp", tmp);
    }
    // The next visit of each such day brings only later records,
    // copies of what the file holds, or anything.
    Run second = maker.rng.chance(30) ? first : maker.anyRun(false);
    const unsigned pick = static_cast<unsigned>(maker.rng.below(3));
    visitDays(second, maker, harness, damaged,
              pick == 0   ? Visit::Later
              : pick == 1 ? Visit::Copies
                          : Visit::Random);
    if (!harness.fileRun(second) || !harness.fileRun(first)) {
        return harness.failure();
    }
    return "";
}

// Daily files whose header was changed by hand (a byte of it, bytes 8 to
// 15, or the byte order mark as a host of the other order writes it), then
// visited again with copies, later records, conflicts or anything: a
// visit that ends in a rewrite gives the file a fresh header, one that
// only appends leaves the header as it is.
std::string damagedHeaderCase(RecordMaker &maker, Harness &harness)
{
    return refileDamagedDays(maker, harness, [&](Bytes &bytes) {
        switch (maker.rng.below(3)) {
        case 0: {
            const std::size_t at = maker.rng.below(storeref::kHeaderSize);
            bytes[at] = static_cast<unsigned char>(bytes[at] ^ maker.rng.between(1, 255));
            break;
        }
        case 1:
            std::fill(bytes.begin() + 8, bytes.begin() + 16, static_cast<unsigned char>('X'));
            break;
        default:
            std::reverse(bytes.begin(), bytes.begin() + 4);
            break;
        }
    });
}

// Runs one case of a kind; gives an empty text when the store matched the
// model after every run, else the first difference.
std::string runCase(const BuildInfo &build, Kind kind, std::uint64_t seed)
{
    RecordMaker maker(seed, build.size);
    Harness harness(build, maker,
                    std::string(build.name) + " " + nameOf(kind) + " seed " + std::to_string(seed));
    switch (kind) {
    case Kind::Mixed:
        return mixedCase(maker, harness);
    case Kind::Reruns:
        return rerunsCase(maker, harness);
    case Kind::PartialDaily:
        return partialDailyCase(maker, harness);
    case Kind::UnsortedDaily:
        return unsortedDailyCase(maker, harness);
    case Kind::TornOverlap:
        return tornOverlapCase(maker, harness);
    case Kind::FailedRun:
        return failedRunCase(maker, harness);
    case Kind::DamagedHeader:
        return damagedHeaderCase(maker, harness);
    }
    return "";
}

std::uint64_t seedOf(Kind kind, const BuildInfo &build, int index)
{
    return 0x15D00000ull + static_cast<std::uint64_t>(kind) * 100000u +
           (&build == &kvelInfo() ? 50000u : 0u) + static_cast<std::uint64_t>(index);
}

// Runs every case of a kind in both builds, reports the first few that
// differ with their seeds, and fails when any did.
void runKind(Kind kind)
{
    const char *only = std::getenv("ORV_STORE_DIFF_SEED");
    for (const BuildInfo *build : {&pimInfo(), &kvelInfo()}) {
        int cases = 0;
        int failed = 0;
        for (int index = 0; index < kCasesPerKind; ++index) {
            const std::uint64_t seed = seedOf(kind, *build, index);
            if (only != nullptr && std::strtoull(only, nullptr, 0) != seed) {
                continue;
            }
            ++cases;
            const std::string failure = runCase(*build, kind, seed);
            if (!failure.empty()) {
                ++failed;
                if (failed <= kFailuresShown) {
                    ADD_FAILURE() << build->name << " " << nameOf(kind) << " seed " << seed << ": "
                                  << failure;
                }
            }
        }
        EXPECT_EQ(failed, 0) << build->name << " " << nameOf(kind) << ": " << failed << " of "
                             << cases << " cases differ from the reference";
    }
}

TEST(StoreDifferential, MixedRunsGroupsAndDays)
{
    runKind(Kind::Mixed);
}

TEST(StoreDifferential, RerunsAndRegroupedReruns)
{
    runKind(Kind::Reruns);
}

TEST(StoreDifferential, PartialOrHeaderOnlyDailyFile)
{
    runKind(Kind::PartialDaily);
}

TEST(StoreDifferential, UnsortedDailyFileWithoutTmp)
{
    runKind(Kind::UnsortedDaily);
}

TEST(StoreDifferential, TornOverlapFile)
{
    runKind(Kind::TornOverlap);
}

TEST(StoreDifferential, UnsortedDailyFileWithTmpOfFailedRun)
{
    runKind(Kind::FailedRun);
}

TEST(StoreDifferential, DamagedHeader)
{
    runKind(Kind::DamagedHeader);
}

}  // namespace
