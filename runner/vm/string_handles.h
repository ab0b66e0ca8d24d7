// String entries of the interpreter stack: 4-byte handles, so that bytecode
// that counts 4-byte words (the pop shuffle) holds on a 64-bit build.
//
// Invariant: handle h > 0 names slot h - 1, which holds a record that the
// handle owns one reference of, or null while the slot is free (then h is on
// the free list); handle 0 is the null string. A handle is owned by exactly
// one stack entry.
#pragma once

#include <cstdint>

struct RefCountedString;

// Takes over one reference of the record (null gives handle 0).
uint32_t VM_StringHandleNew(RefCountedString* record);
// The record of a handle; null for 0 and for handles that are not live.
RefCountedString* VM_StringHandleGet(uint32_t handle);
// Frees the handle and hands its reference to the caller.
RefCountedString* VM_StringHandleTake(uint32_t handle);
// Frees the handle and releases its reference.
void VM_StringHandleRelease(uint32_t handle);
// A second handle sharing the record (one more reference).
uint32_t VM_StringHandleCopy(uint32_t handle);
int VM_StringHandlesLive();
