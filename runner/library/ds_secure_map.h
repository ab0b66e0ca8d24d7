// Secure map files and buffers: 80 lowercase hexadecimal digits of a key
// text built from the machine's identifier, then the Base64 text of the
// map's JSON. The JSON is not enciphered and the key is not a secret: it
// only ties the data to the machine that wrote it.
#pragma once

#include <string>

constexpr int kSecureKeyLength = 80;

// Where the machine identifier comes from (the machine-id file by default);
// null restores the default.
using MachineIdSource = std::string (*)();
void SecureMap_SetMachineIdSource(MachineIdSource source);
// The 80-character key text of the current machine identifier.
std::string SecureMap_BuildKey();
// True when the first 80 bytes of data are the key text.
bool SecureMap_CheckKey(const unsigned char* data);

// ds_map_secure_save, ds_map_secure_load and their buffer forms.
void DS_RegisterSecureMapFunctions();
