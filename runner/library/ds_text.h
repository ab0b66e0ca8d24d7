// The value record of the data structures' text forms, written and read
// through a CStream.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

class CStream;

// Modes of ReadValue: records under the current header, the legacy layout
// the script asks for, and records under an older header.
enum : int { DS_TEXT_CURRENT = 0, DS_TEXT_LEGACY = 1, DS_TEXT_OLDER = 2 };

void WriteValue(CStream* stream, const RValue* value);
// Releases the target and reads one record into it. False when the record
// runs past the end of the stream, nests too deep or, under an older
// header, has a kind word that form never held; the target then holds
// whatever was read so far, owned as usual.
bool ReadValue(RValue* target, CStream* stream, int mode);
