/*
 * Reads a built tone file whole, as bytes, and copies one into the game folder under a given name,
 * replacing a file already there.
 */
#include "audio/ogg_fixture.h"

#include <filesystem>

#include "support/test_support.h"

namespace audiotest {

std::vector<uint8_t> OggBytes(const OggTone& t) {
    const std::string text = qbtest::ReadFile(OggPath(t));
    return std::vector<uint8_t>(text.begin(), text.end());
}

void OggTest::PlaceFile(const OggTone& t, const std::string& name) {
    std::filesystem::copy_file(OggPath(t), s_gameFolder + name, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace audiotest
