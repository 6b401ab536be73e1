// Helpers shared by the time tests.
#ifndef ORV_TESTS_TIME_UTIL_HPP
#define ORV_TESTS_TIME_UTIL_HPP

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <ostream>

// A UTC date and time as plain fields, for readable tables.
struct Utc {
    int year, month, day, hour, minute, second;  // month 1-12
    bool operator==(const Utc &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Utc &t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return os << text;
}

inline Utc utcOf(const std::tm &t)
{
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// A broken-down time with the given fields (month 1-12, any values), the
// other fields set to values the conversions must ignore.
inline std::tm tmOf(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = 6;
    t.tm_yday = 300;
    t.tm_isdst = 1;
    return t;
}

// The leap second of the scale and the seconds from 1970 to its epoch.
inline constexpr std::int32_t kLeapSecond = 47260800;
inline constexpr std::int64_t kUnixAt1996 = 820454400;
inline constexpr std::int32_t kFirstSecond = -820454400;
inline constexpr std::int32_t kLastSecond = 1327029247;

#endif
