// A plain, slow model of the daily subset store, kept for the store's
// differential test. It files groups of record images into an in-memory
// picture of the files below a base directory (relative path -> bytes),
// one record at a time, with no buffering, no cursor and no shortcut, so
// that the real store can be checked against it byte for byte.
//
// What it does, and what the store must do too:
// - A visit of a daily file runs from the record that enters a day (its
//   seconds outside [dayStart, dayStart + 86399]) to the next record that
//   enters a day, or to the end of the group; a record whose seconds are 0
//   ends the group.
// - On entry an existing file is cut back to its whole records; a file
//   without a whole record is given a fresh header and takes its next
//   record like a new file. A "-tmp" beside the file on entry (left by a
//   run that failed before its rewrite) means the visit ends with a
//   rewrite, whatever it brings.
// - A record whose seconds are not later than the file's last record's
//   marks the visit for a rewrite at its end.
// - The rewrite sorts the records by seconds, equal seconds in file order,
//   keeps the first record of each second, drops exact copies of it and
//   appends the other records of that second to ".overlap", which is first
//   cut back to whole records. The new daily file is the header and the
//   kept records; the "-tmp" is gone afterwards.
#ifndef ORV_TESTS_STORE_REFERENCE_HPP
#define ORV_TESTS_STORE_REFERENCE_HPP

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace storeref {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kSecondsOffset = 4;
constexpr std::uint32_t kSecondsPerDay = 86400;
// The inserted leap second 1997-06-30 23:59:60, and the number (days since
// 1996-01-01) of 1997-07-01, the first day that starts after it.
constexpr std::uint32_t kLeapSecond = 47260800;
constexpr std::uint32_t kFirstDayAfterLeap = 547;

inline std::uint32_t secondsOf(const unsigned char *record)
{
    std::uint32_t seconds;
    std::memcpy(&seconds, record + kSecondsOffset, sizeof seconds);
    return seconds;
}

// Day number (days since 1996-01-01) of an epoch second; the leap second
// is the last second of 1997-06-30.
inline std::uint32_t dayOf(std::uint32_t seconds)
{
    return (seconds >= kLeapSecond ? seconds - 1 : seconds) / kSecondsPerDay;
}

// Epoch second of 00:00:00 UTC of a day.
inline std::uint32_t dayStartOf(std::uint32_t day)
{
    return day * kSecondsPerDay + (day >= kFirstDayAfterLeap ? 1u : 0u);
}

// "YYYY.MM.DD" of a day number.
inline std::string dayName(std::uint32_t day)
{
    using namespace std::chrono;
    const year_month_day date{sys_days{year{1996} / January / 1} + days{day}};
    char name[16];
    std::snprintf(name, sizeof name, "%04d.%02u.%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return name;
}

class StoreModel {
public:
    StoreModel(std::size_t recordSize, std::uint32_t dataTypeId, std::string prefix)
        : recordSize_(recordSize), dataTypeId_(dataTypeId), prefix_(std::move(prefix))
    {
    }

    // Every file below the base directory, by path relative to it.
    std::map<std::string, Bytes> files;

    // Relative path of a day's file: "YYYY.MM/YYYY.MM.DD/<prefix>YYYY.MM.DD.sub".
    std::string dailyPath(std::uint32_t day) const
    {
        const std::string name = dayName(day);
        return name.substr(0, 7) + "/" + name + "/" + prefix_ + name + ".sub";
    }

    Bytes header() const
    {
        Bytes bytes(kHeaderSize, 0);
        const std::uint32_t mark = 0x00010203u;
        std::memcpy(bytes.data(), &mark, sizeof mark);
        std::memcpy(bytes.data() + 4, &dataTypeId_, sizeof dataTypeId_);
        return bytes;
    }

    // Files the records of one group, up to the first whose seconds are 0.
    void putGroup(const std::vector<Bytes> &records)
    {
        std::string path;
        bool open = false;
        bool needReorder = false;
        bool haveLast = false;
        std::uint32_t last = 0;
        std::uint32_t dayStart = 0;
        std::uint32_t dayEnd = 0;

        for (const Bytes &record : records) {
            const std::uint32_t seconds = secondsOf(record.data());
            if (seconds == 0) {
                break;
            }
            if (seconds < dayStart || seconds > dayEnd) {
                if (open && needReorder) {
                    rewrite(path);
                }
                needReorder = false;
                dayStart = dayStartOf(dayOf(seconds));
                dayEnd = dayStart + (kSecondsPerDay - 1);
                path = dailyPath(dayOf(seconds));
                open = true;
                haveLast = false;

                const auto found = files.find(path);
                if (found == files.end()) {
                    files[path] = header();
                } else {
                    Bytes &file = found->second;
                    const std::size_t whole =
                        file.size() < kHeaderSize ? 0 : (file.size() - kHeaderSize) / recordSize_;
                    if (whole == 0) {
                        file = header();
                    } else {
                        file.resize(kHeaderSize + whole * recordSize_);
                        last = secondsOf(file.data() + kHeaderSize + (whole - 1) * recordSize_);
                        haveLast = true;
                    }
                }
                if (files.count(path + "-tmp") != 0) {
                    needReorder = true;
                }
            }
            if (haveLast && seconds <= last) {
                needReorder = true;
            }
            Bytes &file = files[path];
            file.insert(file.end(), record.begin(),
                        record.begin() + static_cast<long>(recordSize_));
            last = seconds;
            haveLast = true;
        }
        if (open && needReorder) {
            rewrite(path);
        }
    }

private:
    void rewrite(const std::string &path)
    {
        const Bytes old = std::move(files[path]);
        const std::size_t count = (old.size() - kHeaderSize) / recordSize_;
        const auto recordAt = [&](std::size_t index) {
            return old.data() + kHeaderSize + index * recordSize_;
        };

        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return secondsOf(recordAt(a)) < secondsOf(recordAt(b));
        });

        Bytes kept = header();
        kept.reserve(old.size() + 64 * recordSize_);
        Bytes setAside;
        const unsigned char *keptRecord = nullptr;
        for (const std::size_t index : order) {
            const unsigned char *record = recordAt(index);
            if (keptRecord == nullptr || secondsOf(record) != secondsOf(keptRecord)) {
                kept.insert(kept.end(), record, record + recordSize_);
                keptRecord = record;
            } else if (std::memcmp(record, keptRecord, recordSize_) != 0) {
                setAside.insert(setAside.end(), record, record + recordSize_);
            }
        }
        files[path] = std::move(kept);
        if (!setAside.empty()) {
            Bytes &overlap = files[path + ".overlap"];
            overlap.resize(overlap.size() / recordSize_ * recordSize_);
            overlap.insert(overlap.end(), setAside.begin(), setAside.end());
        }
        files.erase(path + "-tmp");
    }

    std::size_t recordSize_;
    std::uint32_t dataTypeId_;
    std::string prefix_;
};

}  // namespace storeref

#endif
