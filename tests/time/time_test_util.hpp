// Helpers shared by the time tests.
#ifndef ORV_TESTS_TIME_UTIL_HPP
#define ORV_TESTS_TIME_UTIL_HPP

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>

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

// The C library's broken-down UTC time (gmtime_r) of an epoch second, the
// leap second applied: from the leap second on, one second less of UTC has
// passed, so the leap second reads as the second before it.
inline std::tm libcDateOf(std::int64_t secs)
{
    const auto unix =
        static_cast<std::time_t>(secs + kUnixAt1996 - (secs >= kLeapSecond ? 1 : 0));
    std::tm t{};
    gmtime_r(&unix, &t);
    return t;
}

// Epoch second of 00:00:00 UTC of a date (month 1-12) through the C
// library's timegm, the leap second counted from 1997-07-01 on.
inline std::int64_t libcMidnightOf(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    const std::int64_t linear = timegm(&t) - kUnixAt1996;
    return linear >= kLeapSecond ? linear + 1 : linear;
}

// Every field of a broken-down time that differs from the expected one,
// zone name and offset included, as text; empty when all agree.
inline std::string dateMismatch(const std::tm &got, const std::tm &want)
{
    std::ostringstream out;
    const auto field = [&](const char *name, long g, long w) {
        if (g != w) {
            out << " " << name << " " << g << " (want " << w << ")";
        }
    };
    field("year", got.tm_year, want.tm_year);
    field("mon", got.tm_mon, want.tm_mon);
    field("mday", got.tm_mday, want.tm_mday);
    field("hour", got.tm_hour, want.tm_hour);
    field("min", got.tm_min, want.tm_min);
    field("sec", got.tm_sec, want.tm_sec);
    field("wday", got.tm_wday, want.tm_wday);
    field("yday", got.tm_yday, want.tm_yday);
    field("isdst", got.tm_isdst, want.tm_isdst);
    field("gmtoff", got.tm_gmtoff, want.tm_gmtoff);
    const char *gotZone = got.tm_zone != nullptr ? got.tm_zone : "(null)";
    const char *wantZone = want.tm_zone != nullptr ? want.tm_zone : "(null)";
    if (std::strcmp(gotZone, wantZone) != 0) {
        out << " zone " << gotZone << " (want " << wantZone << ")";
    }
    return out.str();
}

#endif
