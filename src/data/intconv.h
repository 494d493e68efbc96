// Number to integer conversions shared by the bit and packing functions.
#pragma once

#include <cstdint>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// The integer part of d (truncated toward zero) taken modulo 2^32. NaN, the
// infinities and everything outside the signed 64-bit range give 0.
inline uint32_t wrap_uint32(double d) {
#if defined(__x86_64__)
    // cvttsd2si answers 0x8000000000000000 for every value it cannot
    // represent; its low 32 bits are the 0 asked for.
    return static_cast<uint32_t>(_mm_cvttsd_si64(_mm_set_sd(d)));
#else
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<uint32_t>(static_cast<int64_t>(d));
    return 0;
#endif
}
