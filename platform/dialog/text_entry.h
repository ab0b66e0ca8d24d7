// A small modal window of ours where one or two values are typed: the
// prompt above, an edit line per field, Enter for OK, Escape (or closing the
// window) for Cancel, Tab to move between fields. Hidden fields show '*'.
#pragma once

#include <string>

struct TextEntryField {
    const char* label;   // "" for none
    std::string* value;  // starts as the default, ends as the typed text
    bool hidden;
};

// A field takes at most this many bytes; its storage is reserved for them up
// front, so typing leaves no stray copies of a hidden field's text behind.
constexpr size_t kTextEntryMaxBytes = 8193;

// True for OK. False for Cancel and when no window can be made.
bool TextEntry_Run(const char* caption, const char* prompt, TextEntryField* fields, int count);
