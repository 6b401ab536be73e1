// The 26 vectors of an attitude/orbit record (attorb_entry), in record
// order: each with its Vdata field name, which hdf_aosr defines, packs and
// unpacks, and with what an interpolated whole record of ancil_subs holds
// in it.
#ifndef ORV_ANCILLARY_ATTORB_VECTORS_HPP
#define ORV_ANCILLARY_ATTORB_VECTORS_HPP

#include <array>
#include <cstdint>

#include "orv/ancil_records.h"

namespace orv::ancillary {

using AttorbVector = double[3];
using AttorbVectorMember = AttorbVector attorb_entry::*;

// How an interpolated whole record gets a vector: left zero, interpolated
// between the two records, or interpolated and scaled to unit length.
enum class VectorRule : std::uint8_t { zero, interpolate, normalise };

struct AttorbVectorField {
    const char *name;
    AttorbVectorMember member;
    VectorRule rule;
};

inline constexpr std::array<AttorbVectorField, ATTORB_VECTOR_COUNT> kAttorbVectors{{
    {"att_J2GCI", &attorb_entry::att_J2GCI, VectorRule::normalise},
    {"att_RTN", &attorb_entry::att_RTN, VectorRule::normalise},
    {"att_GSE", &attorb_entry::att_GSE, VectorRule::normalise},
    {"att_GSM", &attorb_entry::att_GSM, VectorRule::normalise},
    {"att_HSEb", &attorb_entry::att_HSEb, VectorRule::normalise},
    {"att_HSEa", &attorb_entry::att_HSEa, VectorRule::zero},
    {"att_HS", &attorb_entry::att_HS, VectorRule::normalise},
    {"spin_J2GCI", &attorb_entry::spin_J2GCI, VectorRule::interpolate},
    {"spin_RTN", &attorb_entry::spin_RTN, VectorRule::interpolate},
    {"spin_GSE", &attorb_entry::spin_GSE, VectorRule::interpolate},
    {"spin_GSM", &attorb_entry::spin_GSM, VectorRule::interpolate},
    {"spin_HSEb", &attorb_entry::spin_HSEb, VectorRule::zero},
    {"spin_HSEa", &attorb_entry::spin_HSEa, VectorRule::zero},
    {"spin_HS", &attorb_entry::spin_HS, VectorRule::zero},
    {"pos_J2GCI", &attorb_entry::pos_J2GCI, VectorRule::interpolate},
    {"pos_GSE", &attorb_entry::pos_GSE, VectorRule::interpolate},
    {"pos_GSM", &attorb_entry::pos_GSM, VectorRule::interpolate},
    {"pos_HSEb", &attorb_entry::pos_HSEb, VectorRule::interpolate},
    {"pos_HSEa", &attorb_entry::pos_HSEa, VectorRule::zero},
    {"pos_HS", &attorb_entry::pos_HS, VectorRule::interpolate},
    {"vel_J2GCI", &attorb_entry::vel_J2GCI, VectorRule::interpolate},
    {"vel_GSE", &attorb_entry::vel_GSE, VectorRule::interpolate},
    {"vel_GSM", &attorb_entry::vel_GSM, VectorRule::interpolate},
    {"vel_HSEb", &attorb_entry::vel_HSEb, VectorRule::interpolate},
    {"vel_HSEa", &attorb_entry::vel_HSEa, VectorRule::zero},
    {"vel_HS", &attorb_entry::vel_HS, VectorRule::interpolate},
}};

}  // namespace orv::ancillary

#endif
