// What the remote debugger sends in place of addresses: handles of code
// objects, arrays and script objects, each looked up again in a live table
// when the debugger hands it back. The wire keeps 64-bit address fields; a
// handle never is a memory address.
//
// Invariant: a code handle is (code index + 1) << 32, so that a handle plus
// an instruction offset still names its code; an array handle names an array
// of the registry, which forgets each array as it is freed; an object handle
// is a place in the table of live objects. A handle that names nothing live
// resolves to null.
#pragma once

#include <cstdint>

class CCode;
class ZZObjectBase;
struct RefCountedArray;

constexpr uint64_t kDebugArrayTag = uint64_t(1) << 62;
constexpr uint64_t kDebugObjectTag = uint64_t(1) << 61;

// 0 for a code object without a code index.
uint64_t Debug_CodeHandle(const CCode* code);
// The live code object the high half names, when it has bytecode; and the
// offset of the low half into it.
CCode* Debug_CodeOfHandle(uint64_t handle, int32_t* offset);

// The registry of arrays, kept while a debugger can ask for them.
void Debug_StartArrayRegistry();
void Debug_StopArrayRegistry();
// 0 for an array the registry does not know (made before it started).
uint64_t Debug_ArrayHandle(const RefCountedArray* array);
RefCountedArray* Debug_ArrayOfHandle(uint64_t handle);

// 0 for an object that is not in the table.
uint64_t Debug_ObjectHandle(const ZZObjectBase* object);
ZZObjectBase* Debug_ObjectOfHandle(uint64_t handle);
