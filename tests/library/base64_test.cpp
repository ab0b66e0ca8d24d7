/*
 * Checks Base64_Encode and Base64_Decode against fixed cases, then against each other. Two helpers
 * wrap the calls and hand them output blocks filled with a marker, 'X' or 0x55, so a missing
 * terminator or a byte written too far shows up in the comparison. The tests share no state and
 * need no order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/library/base64.h"

namespace {

std::string Encode(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus the terminator: 4 bytes need 4 *
    // 2 + 1 = 9.
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, 'X');
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(out.back(), '\0');
    return out.data();
}

// The whole output block, so bytes written past the decoded ones show.
std::string Decode(const char* text, size_t capacity, bool terminate) {
    std::string out(capacity, '\x55');
    Base64_Decode(text, capacity, reinterpret_cast<unsigned char*>(out.data()), terminate);
    return out;
}

}  // namespace

TEST(Base64, EncodePadding) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="},
                 {"\xff\xfe\xfd", "//79"}, {"any carnal pleas", "YW55IGNhcm5hbCBwbGVhcw=="}};
    for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in;
}

// Whole bytes decoded before the stop are kept and spare bits dropped: "QU" carries 12 bits and
// yields one byte, "Q" only 6 and yields none.
TEST(Base64, DecodeStopsAtPaddingSpaceAndForeignCharacters) {
    const struct {
        const char* in;
        std::string bytes;  // decoded bytes, then the terminator
    } cases[] = {
        {"QUI=", std::string("AB\0", 3)},  {"QUI", std::string("AB\0", 3)},
        {"QQ==", std::string("A\0", 2)},   {"QUJD QUJD", std::string("ABC\0", 4)},
        {"QU JD", std::string("A\0", 2)},  {"QUJD\nQUJD", std::string("ABC\0", 4)},
        {"Q", std::string("\0", 1)},       {"", std::string("\0", 1)},
        {"QUJD*RA", std::string("ABC\0", 4)},
    };
    for (const auto& c : cases) {
        const std::string out = Decode(c.in, 16, true);
        EXPECT_EQ(out.substr(0, c.bytes.size()), c.bytes) << c.in;
        EXPECT_EQ(out[c.bytes.size()], '\x55') << c.in << ": wrote past the terminator";
    }
}

TEST(Base64, DecodeCapacities) {
    EXPECT_EQ(Decode("QUJD", 3, true), "AB\x55");  // two bytes, no room for the terminator
    EXPECT_EQ(Decode("QUJD", 5, true), std::string("ABC\0\x55", 5));
    EXPECT_EQ(Decode("QUJD", 1, true), "\x55");
    EXPECT_EQ(Decode("QUJD", 5, false), "ABC\x55\x55");
    EXPECT_EQ(Decode("", 2, true), std::string("\0\x55", 2));
}

TEST(Base64, RoundTripOfEveryByte) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    // The lengths 0, 37, 74 up to 222 leave remainders 0, 1 and 2 in turn when divided by 3, so
    // each form of padding occurs.
    for (size_t n = 0; n <= bytes.size(); n += 37) {
        const std::string part = bytes.substr(0, n);
        const std::string text = Encode(part);
        // The capacity leaves room for the terminator and one spare byte, which must keep its
        // marker.
        EXPECT_EQ(Decode(text.c_str(), n + 2, true), part + std::string("\0\x55", 2)) << n;
    }
}
