// Text helpers other subsystems use beside the string builtins.
#pragma once

struct RValue;

// In place: every '#' becomes a carriage return, except that "\#" becomes
// '#'. Returns the new length in characters.
int String_ConvertHashNewlines(char* text);
// The value's text form as the builtin string makes it, as a new
// memory-manager text the caller frees.
char* String_FromValue(RValue* value);
