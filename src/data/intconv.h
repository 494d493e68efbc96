// Number to integer conversions shared by the bit and packing functions.
#pragma once

#include <cstdint>

// Truncate toward zero to a signed 64-bit integer; NaN, the infinities and
// everything outside the 64-bit range give 0.
inline int64_t trunc_int64(double d) {
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    return 0;
}

// The integer part of d taken modulo 2^32.
inline uint32_t wrap_uint32(double d) { return static_cast<uint32_t>(trunc_int64(d)); }
