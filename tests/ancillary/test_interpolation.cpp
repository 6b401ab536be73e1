// Attitude and orbit interpolation over small in-memory tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ancil_tables.hpp"
#include "orv/ancil_subs.h"

namespace {

// The 26 vectors of a record lie back to back; the tests walk them as one
// array of 78 doubles, copied out and in.
using Vectors = std::array<double, ATTORB_VECTOR_COUNT * 3>;
constexpr std::size_t kVectorsOffset = offsetof(attorb_entry, att_J2GCI);
static_assert(offsetof(attorb_entry, vel_HS) + 3 * sizeof(double) - kVectorsOffset == sizeof(Vectors));

Vectors vectorsOf(const attorb_entry &r) {
    Vectors v;
    std::memcpy(v.data(), reinterpret_cast<const char *>(&r) + kVectorsOffset, sizeof v);
    return v;
}

void setVectors(attorb_entry &r, const Vectors &v) {
    std::memcpy(reinterpret_cast<char *>(&r) + kVectorsOffset, v.data(), sizeof v);
}

attorb_entry makeRecord(uint32_t sctime, uint8_t state, double base) {
    attorb_entry r{};
    r.sctime = sctime;
    r.istp_time[0] = 1998074;
    r.istp_time[1] = 45296789;
    std::memcpy(r.UT_time, "1998074123456", 13);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.pri2bdy[i][j] = base + i * 3 + j;
    r.state = state;
    // Every vector element distinct and non-zero; attitude vectors of unit
    // length are not needed for the search rules.
    Vectors v;
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = base + 0.25 * static_cast<double>(k + 1);
    setVectors(r, v);
    return r;
}

// Installs a table for one test and removes it afterwards.
class Table {
public:
    explicit Table(std::vector<attorb_entry> records) : records_(std::move(records)) {
        orv::ancil::ao = records_.data();
        orv::ancil::num_rec_aosr = static_cast<int32_t>(records_.size());
    }
    ~Table() {
        orv::ancil::ao = nullptr;
        orv::ancil::num_rec_aosr = 0;
    }
    attorb_entry &operator[](std::size_t i) { return records_[i]; }

private:
    std::vector<attorb_entry> records_;
};

void expectFloats(const float got[3], const double want[3]) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], static_cast<float>(want[k])) << "element " << k;
}

TEST(Interpolation, NothingLoadedGivesMinusOneAndLeavesOutputAlone) {
    float out[3] = {7.0f, 8.0f, 9.0f};
    EXPECT_EQ(ORV_attitude_RTN(5.0, out), -1);
    EXPECT_EQ(ORV_position_GSE(5.0, out), -1);
    EXPECT_EQ(ORV_velocity_GSE(5.0, out), -1);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[2], 9.0f);
    attorb_entry rec{};
    rec.sctime = 42;
    EXPECT_EQ(ORV_aosr(5.0, &rec), -1);
    EXPECT_EQ(rec.sctime, 42u);
}

// Readings at and beyond both ends of the table.
TEST(Interpolation, EndsOfTheTable) {
    Table t({makeRecord(100, 3, 1.0), makeRecord(200, 4, 2.0), makeRecord(300, 4, 3.0)});
    struct Case {
        double reading;
        int record;
        int32_t result;
    };
    const Case cases[] = {
        {100.0, 0, 0},     // exact hit on the first record: no earlier record
        {99.0, 0, -1},     // one tick below the first
        {-5.0, 0, -1},     // negative
        {300.0, 2, 0},     // exact hit on the last (states 4, 4)
        {300.5, 2, -1},    // past the last
        {NAN, 2, -1},      // not a number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reading);
        float out[3];
        EXPECT_EQ(ORV_position_GSE(c.reading, out), c.result < 0 ? -1 : 0);
        expectFloats(out, t[c.record].pos_GSE);
        EXPECT_EQ(ORV_velocity_GSE(c.reading, out), c.result < 0 ? -1 : 0);
        expectFloats(out, t[c.record].vel_GSE);
        EXPECT_EQ(ORV_attitude_RTN(c.reading, out), c.result);
        expectFloats(out, t[c.record].att_RTN);
        attorb_entry rec;
        std::memset(&rec, 0x5A, sizeof rec);
        EXPECT_EQ(ORV_aosr(c.reading, &rec), c.result);
        EXPECT_EQ(std::memcmp(&rec, &t[c.record], sizeof rec), 0);
    }
}

TEST(Interpolation, OneRecordTable) {
    Table t({makeRecord(500, 3, 1.0)});
    float out[3];
    EXPECT_EQ(ORV_attitude_RTN(500.0, out), 0);
    EXPECT_EQ(ORV_position_GSE(500.0, out), 0);
    EXPECT_EQ(ORV_position_GSE(499.0, out), -1);
    EXPECT_EQ(ORV_position_GSE(501.0, out), -1);
    expectFloats(out, t[0].pos_GSE);
}

TEST(Interpolation, ManeuverTest) {
    Table t({makeRecord(100, 3, 1.0), makeRecord(200, 4, 2.0), makeRecord(300, 1, 3.0)});
    float out[3];
    EXPECT_EQ(ORV_attitude_RTN(150.0, out), 1);  // between BM and EM
    EXPECT_EQ(ORV_attitude_RTN(200.0, out), 1);  // hit on EM, BM before it
    EXPECT_EQ(ORV_attitude_RTN(100.0, out), 0);  // hit on BM, nothing before it
    EXPECT_EQ(ORV_attitude_RTN(250.0, out), 0);  // between EM and its successor
    attorb_entry rec;
    EXPECT_EQ(ORV_aosr(150.0, &rec), 1);
    EXPECT_EQ(ORV_aosr(250.0, &rec), 0);
    EXPECT_EQ(ORV_position_GSE(150.0, out), 0);  // position never reports a maneuver
}

TEST(Interpolation, LinearWeightsAndUnitAttitude) {
    Table t({makeRecord(1000, 1, 1.0), makeRecord(2000, 1, 5.0)});
    t[0].att_RTN[0] = 1.0, t[0].att_RTN[1] = 0.0, t[0].att_RTN[2] = 0.0;
    t[1].att_RTN[0] = 0.5, t[1].att_RTN[1] = 1.0, t[1].att_RTN[2] = 0.0;
    float out[3];

    // Halfway: the mean of the two records.
    ASSERT_EQ(ORV_position_GSE(1500.0, out), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], static_cast<float>((t[0].pos_GSE[k] + t[1].pos_GSE[k]) / 2));
    // Attitude: the mean (0.75, 0.5, 0) scaled to unit length.
    ASSERT_EQ(ORV_attitude_RTN(1500.0, out), 0);
    const double len = std::hypot(0.75, 0.5);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(0.75 / len));
    EXPECT_FLOAT_EQ(out[1], static_cast<float>(0.5 / len));
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_NEAR(std::hypot(out[0], out[1]), 1.0, 1e-6);

    // A quarter of the way: the earlier record weighs 3/4.
    ASSERT_EQ(ORV_velocity_GSE(1250.0, out), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(out[k], static_cast<float>(0.75 * t[0].vel_GSE[k] + 0.25 * t[1].vel_GSE[k]));
}

TEST(Interpolation, ClockValuesAboveTwoToThe31AreLarge) {
    Table t({makeRecord(3000000000u, 1, 1.0), makeRecord(3000000100u, 1, 2.0)});
    float out[3];
    EXPECT_EQ(ORV_position_GSE(3000000050.0, out), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(out[k], static_cast<float>((t[0].pos_GSE[k] + t[1].pos_GSE[k]) / 2));
    EXPECT_EQ(ORV_position_GSE(1.0, out), -1);  // below the first, not above
}

TEST(Interpolation, EqualClockTimes) {
    Table t({makeRecord(100, 1, 1.0), makeRecord(100, 1, 2.0), makeRecord(200, 1, 3.0)});
    float out[3];
    ASSERT_EQ(ORV_position_GSE(100.0, out), 0);  // hit on the first of the two
    expectFloats(out, t[0].pos_GSE);
    ASSERT_EQ(ORV_position_GSE(150.0, out), 0);  // the second of them and its successor
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], static_cast<float>((t[1].pos_GSE[k] + t[2].pos_GSE[k]) / 2));
}

TEST(Interpolation, MissingAttitude) {
    for (double zero : {0.0, -0.0}) {
        Table t({makeRecord(100, 3, 1.0), makeRecord(200, 4, 2.0)});
        t[1].att_RTN[0] = zero;
        float out[3];
        EXPECT_EQ(ORV_attitude_RTN(150.0, out), -1);
        expectFloats(out, t[1].att_RTN);
        EXPECT_EQ(ORV_attitude_RTN(200.0, out), -1);  // an exact hit too
        EXPECT_EQ(ORV_position_GSE(150.0, out), 0);   // other members unaffected
    }
    // Only the earlier record without attitude: interpolated as it stands.
    Table t({makeRecord(100, 1, 1.0), makeRecord(200, 1, 2.0)});
    t[0].att_RTN[0] = 0.0, t[0].att_RTN[1] = 1.0, t[0].att_RTN[2] = 0.0;
    t[1].att_RTN[0] = 1.0, t[1].att_RTN[1] = 0.0, t[1].att_RTN[2] = 0.0;
    float out[3];
    EXPECT_EQ(ORV_attitude_RTN(150.0, out), 0);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(std::sqrt(0.5)));
    EXPECT_FLOAT_EQ(out[1], static_cast<float>(std::sqrt(0.5)));
}

TEST(Interpolation, AttitudeOfLengthZeroIsNotANumber) {
    Table t({makeRecord(100, 1, 1.0), makeRecord(200, 1, 2.0)});
    t[0].att_RTN[0] = 1.0, t[0].att_RTN[1] = 0.0, t[0].att_RTN[2] = 0.0;
    t[1].att_RTN[0] = -1.0, t[1].att_RTN[1] = 0.0, t[1].att_RTN[2] = 0.0;
    float out[3];
    EXPECT_EQ(ORV_attitude_RTN(150.0, out), 0);
    for (float v : out) EXPECT_TRUE(std::isnan(v));
}

TEST(Interpolation, WholeRecordBetweenTwoRecords) {
    Table t({makeRecord(10, 3, 1.0), makeRecord(20, 4, 2.0), makeRecord(30, 2, 3.0)});
    struct Case {
        double reading;
        uint32_t sctime;  // nearest tick, halves to even
    };
    for (const Case c : {Case{12.5, 12}, Case{13.5, 14}, Case{21.5, 22}, Case{22.5, 22}, Case{11.2, 11}}) {
        SCOPED_TRACE(c.reading);
        const int later = c.reading < 20 ? 1 : 2;
        const attorb_entry &e = t[later - 1], &l = t[later];
        const double w = (static_cast<double>(l.sctime) - c.reading) / 10.0;
        attorb_entry rec;
        std::memset(&rec, 0x5A, sizeof rec);
        EXPECT_EQ(ORV_aosr(c.reading, &rec), later == 1 ? 1 : 0);
        EXPECT_EQ(rec.sctime, c.sctime);
        EXPECT_EQ(rec.istp_time[0], 0);
        EXPECT_EQ(rec.istp_time[1], 0);
        EXPECT_EQ(std::memcmp(rec.UT_time, "Not set\0\0\0\0\0\0", 13), 0);
        for (const auto &row : rec.pri2bdy)
            for (double v : row) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(rec.state, e.state);

        const Vectors ev = vectorsOf(e), lv = vectorsOf(l), rv = vectorsOf(rec);
        // Vectors left at zero: att_HSEa, spin_HSEb, spin_HSEa, spin_HS, pos_HSEa, vel_HSEa.
        const int zero[] = {5, 11, 12, 13, 18, 24};
        const int normalised[] = {0, 1, 2, 3, 4, 6};
        for (int k = 0; k < ATTORB_VECTOR_COUNT; ++k) {
            SCOPED_TRACE(k);
            double want[3];
            for (int j = 0; j < 3; ++j) want[j] = w * ev[3 * k + j] + (1 - w) * lv[3 * k + j];
            if (std::find(std::begin(zero), std::end(zero), k) != std::end(zero)) {
                for (int j = 0; j < 3; ++j) EXPECT_EQ(rv[3 * k + j], 0.0);
                continue;
            }
            if (std::find(std::begin(normalised), std::end(normalised), k) != std::end(normalised)) {
                const double len = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
                for (double &v : want) v /= len;
            }
            for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(rv[3 * k + j], want[j]);
        }
    }
}

}  // namespace
