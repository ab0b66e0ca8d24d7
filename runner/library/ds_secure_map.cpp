/*
 * Saves a map as a key text followed by the Base64 of its JSON, and loads it back only where the
 * same key can be rebuilt. Both save builtins get their text from SecureData; both load builtins
 * check the first 80 bytes with SecureMap_CheckKey before DecodeSecure sees the rest. The key is
 * derived again on each save and check from the current identifier source, so a source set in
 * between counts from the next call.
 */
#include "runner/library/ds_secure_map.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/system_info.h"
#include "runner/core/argument_getters.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/base64.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/builtin_table.h"
#include "runner/library/digest.h"
#include "runner/library/json.h"
#include "runner/library/load_save.h"

namespace {

// Changing any of these changes every key: files written before are refused.
constexpr size_t kPickIndex = 5;
constexpr int kOddMix = 0x5C;
constexpr int kEvenMix = 0x36;
constexpr int kBufferText = 13;  // text without a terminating zero

// Null means the platform's own identifier.
MachineIdSource g_idSource = nullptr;

std::string MachineId() { return g_idSource ? g_idSource() : Platform_MachineId(); }

void Sha1Of(const std::string& text, uint32_t out[5]) {
    SHA1Context c;
    SHA1_Init(&c);
    SHA1_Input(&c, text.c_str(), text.size() + 1);  // the terminating zero counts
    SHA1_Result(&c);
    std::memcpy(out, c.digest, sizeof c.digest);
}

// The key text followed by the Base64 of the map's JSON ("{ }" for no map).
std::string SecureData(int32_t map) {
    // Stays null when no JSON is produced, which selects the "{ }" text below.
    char* json = nullptr;
    Json_EncodeDsMapToText(map, &json);
    const std::string text = json ? json : "{ }";
    QB_FREE(json);
    // Four characters for each started group of three bytes, plus the terminator: 3 bytes need 5.
    std::vector<char> base64((text.size() + 2) / 3 * 4 + 1);
    Base64_Encode(text.data(), text.size(), base64.data());
    return SecureMap_BuildKey() + base64.data();
}

// The map the Base64 text of count bytes holds, or -1.
int32_t DecodeSecure(const unsigned char* text, size_t count) {
    // The copy adds the terminating zero, since the decoder is given no input length.
    const std::string base64(reinterpret_cast<const char*>(text), count);
    // Three bytes per four characters and four spare: 7 characters hold at most 5 bytes and get 7.
    // The JSON is passed on without a length, so the zeros left after it end it.
    std::vector<unsigned char> json(count / 4 * 3 + 4, 0);
    Base64_Decode(base64.c_str(), json.size(), json.data(), true);
    return Json_DecodeToMap(reinterpret_cast<const char*>(json.data()), -1);
}

void F_DsMapSecureSave(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t map = argc > 0 ? ZZGI32(args, 0) : -1;
    const char* name = argc > 1 ? ZZGS(args, 1) : nullptr;
    if (!name) return;
    const std::string data = SecureData(map);
    LoadSave_WriteWholeFile(name, data.data(), int32_t(data.size()));
}

void F_DsMapSecureLoad(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = argc > 0 ? ZZGS(args, 0) : nullptr;
    if (!name) return;
    int32_t size = 0;
    unsigned char* bytes = LoadSave_ReadFileBySaveName(name, &size);
    if (!bytes) return;
    // The size test comes first because the key check reads 80 bytes whatever the file holds.
    if (size >= kSecureKeyLength && SecureMap_CheckKey(bytes)) {
        RValue_SetReal(result, DecodeSecure(bytes + kSecureKeyLength, size_t(size - kSecureKeyLength)));
    }
    MemoryManager::Free(bytes);
}

void F_DsMapSecureSaveBuffer(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t map = argc > 0 ? ZZGI32(args, 0) : -1;
    const int32_t buffer = argc > 1 ? ZZGI32(args, 1) : -1;
    RValue text = {};
    RValue_SetString(&text, SecureData(map).c_str());
    // The result is whatever the buffer write returns.
    RValue_SetReal(result, Buffer_WriteByIndex(buffer, kBufferText, &text));
    RValue_Free(&text);
}

void F_DsMapSecureLoadBuffer(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_Get(argc > 0 ? ZZGI32(args, 0) : -1);
    if (!buffer) return;
    unsigned char key[kSecureKeyLength + 1] = {};
    // Reading starts at the buffer's current position, not at its beginning; a short read is
    // refused before the key is compared.
    if (buffer->ReadBytes(key, 1, kSecureKeyLength) != kSecureKeyLength || !SecureMap_CheckKey(key)) return;
    // The rest from the position reached: never past the buffer's end.
    const int32_t rest = buffer->m_size - buffer->m_position;
    // The extra byte keeps the vector non-empty when nothing follows the key.
    std::vector<unsigned char> text(size_t(rest > 0 ? rest : 0) + 1, 0);
    const int32_t got = rest > 0 ? buffer->ReadBytes(text.data(), 1, rest) : 0;
    RValue_SetReal(result, DecodeSecure(text.data(), size_t(got)));
}

}  // namespace

void SecureMap_SetMachineIdSource(MachineIdSource source) { g_idSource = source; }

// Mixes one character of the identifier into a number, inserts its digits before that character,
// and interleaves the SHA-1 of the result with the SHA-1 of the digits alone.
std::string SecureMap_BuildKey() {
    const std::string id = MachineId();
    // Returns before the modulo below would divide by zero.
    if (id.empty()) return std::string(kSecureKeyLength, '0');
    const long length = long(id.size());
    // A position taken from the identifier itself (kept inside it for any byte).
    const long picked = static_cast<signed char>(id[kPickIndex % id.size()]);
    // The second modulo brings negative bytes into range: -3 with length 8 gives 5. For "abcdefgh"
    // the picked 'f' is 102, so the position is 6.
    const size_t position = size_t(((picked % length) + length) % length);
    // Continuing, 'g' is 0x67 at an even position: 0x67 ^ 0x36 is 81, the digits are "081" and the
    // hashed text is "abcdef081gh".
    const int mixed = static_cast<signed char>(id[position]) ^ (position % 2 ? kOddMix : kEvenMix);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", mixed);
    const std::string withDigits = id.substr(0, position) + digits + id.substr(position);
    uint32_t a[5], b[5];
    Sha1Of(withDigits, a);
    Sha1Of(digits, b);
    char key[kSecureKeyLength + 1];
    // Each pass writes 16 digits and a zero that the next pass overwrites; the last zero lands in
    // key[80].
    for (int w = 0; w < 5; ++w) std::snprintf(key + w * 16, 17, "%08x%08x", a[w], b[w]);
    return std::string(key, kSecureKeyLength);
}

// data must hold at least 80 bytes; it needs no terminator.
bool SecureMap_CheckKey(const unsigned char* data) {
    const std::string key = SecureMap_BuildKey();
    bool same = true;
    for (int piece = 0; piece < 10; ++piece) same = same && std::memcmp(key.data() + piece * 8, data + piece * 8, 8) == 0;
    return same;
}

void DS_RegisterSecureMapFunctions() {
    // The number in each entry matches the arguments its handler reads.
    static const BuiltinTableEntry kEntries[] = {
        {"ds_map_secure_save", F_DsMapSecureSave, 2, true},
        {"ds_map_secure_load", F_DsMapSecureLoad, 1, true},
        {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2, true},
        {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1, true},
    };
    Builtin_AddTable(kEntries);
}
