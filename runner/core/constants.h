// The table of named constants: the script language's builtin constants, the
// operating system's, and the names of the game's and its extensions' own.
//
// Invariant: names[i] and values[i] belong together for i < count; every name
// is a memory-manager copy; names are not unique, and lookups that walk from
// the last entry find the newest of equal names.
#pragma once

#include <string>
#include <vector>

struct RValue;

void Code_Constant_Add(const char* name, const RValue* value);
void Code_Constant_AddReal(const char* name, double value);
// Newest entry first, ASCII case-insensitive; null when none matches.
RValue* Code_Constant_Find(const char* name);
// Newest entry first, exact; null when none matches.
RValue* Code_Constant_FindExact(const char* name);
bool Code_Constant_IsValidName(const char* text);
// Defines a user or extension constant (value 0) after trimming; an invalid
// name shows "Constant name %s  is not valid." and answers false.
bool Code_Constant_PrepareOne(const char* name);
// Defines the game's user constants in order, stopping at the first invalid one.
bool Code_Constant_Prepare();
void Code_Constant_SetUserNames(std::vector<std::string> names);
void Code_Constant_Free();
void Code_Constant_RegisterBuiltins();

int Code_Constant_Count();
const char* Code_Constant_Name(int index);
RValue* Code_Constant_Value(int index);

// Frees what the variable holds and stores a copy of text without leading and
// trailing bytes that read as at most 0x20 when signed (blanks, controls, and
// every byte from 0x80 up). A null text stores null.
void String_TrimDuplicate(char** variable, const char* text);
