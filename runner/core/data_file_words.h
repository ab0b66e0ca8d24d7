// Reading the data file's little-endian words, floats and string references
// in place. Every layer that keeps a table filled from the file reads its
// records with these; the caller has checked the range.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t DataFile_Word(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
inline int32_t DataFile_Int(const uint8_t* at) { return static_cast<int32_t>(DataFile_Word(at)); }
inline float DataFile_Float(const uint8_t* at) {
    float f;
    std::memcpy(&f, at, 4);
    return f;
}
// The text of a string reference (offset from the file's start), "" for 0.
inline const char* DataFile_String(const uint8_t* base, uint32_t offset) {
    return offset ? reinterpret_cast<const char*>(base + offset) : "";
}
