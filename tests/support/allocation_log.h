// Reads back the binary allocation log of "-memlog": tag, u32 length, payload.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qbtest {

// Turns the raw bytes of a log into records that tests can count and decode. ParseAllocationLog
// cuts the bytes into tag and payload, and CountRecords and the accessors here then work on the
// result. The accessors index the payload unchecked, so U32 needs four bytes from its offset and
// Address needs eight.
struct LogRecord {
    std::string tag;
    std::vector<uint8_t> payload;
    uint32_t U32(size_t at) const {
        return payload[at] | (payload[at + 1] << 8) | (payload[at + 2] << 16) | (uint32_t(payload[at + 3]) << 24);
    }
    // The high word comes first although each word is little-endian: words 1 and 0x10 give
    // 0x100000010.
    uint64_t Address() const { return (uint64_t(U32(0)) << 32) | U32(4); }
    std::string Text() const { return std::string(payload.begin(), payload.end()); }
};

// Every record of the log; a record cut short or trailing bytes fail the test.
inline std::vector<LogRecord> ParseAllocationLog(const std::string& bytes) {
    std::vector<LogRecord> records;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        LogRecord r;
        r.tag = bytes.substr(at, 4);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at + 4);
        const uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        at += 8;
        EXPECT_LE(at + n, bytes.size()) << "record runs past the end of the log";
        // EXPECT_LE records the failure but carries on, so this break is what keeps assign inside
        // the string.
        if (at + n > bytes.size()) break;
        r.payload.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        at += n;
        records.push_back(r);
    }
    EXPECT_EQ(at, bytes.size()) << "trailing bytes in the log";
    return records;
}

inline size_t CountRecords(const std::vector<LogRecord>& records, const std::string& tag) {
    size_t n = 0;
    for (const LogRecord& r : records) n += r.tag == tag;
    return n;
}

}  // namespace qbtest
