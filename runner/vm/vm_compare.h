// The decision of set's typed comparison kinds 1 to 6 on a difference, shared
// by its handler and the plain loop's ops.
#pragma once

#include <cstdint>

// Kind 0 has no meaning and answers false, as does anything above 6.
inline bool VM_DecideCompare(uint32_t kind, double d, double e) {
    switch (kind) {
        case 1: return d < -e;
        case 2: return d <= e;
        case 3: return -e <= d && d <= e;
        case 4: return d < -e || d > e;
        case 5: return d >= -e;
        case 6: return d > e;
        default: return false;
    }
}

// The difference of two 32-bit integers, wrapped as the machine wraps it.
inline double VM_IntDifference(int32_t a, int32_t b) { return double(int32_t(uint32_t(a) - uint32_t(b))); }
