/*
 * Turns an event's type and number into text by switching on the type and then either returning a
 * fixed string or formatting one. Numbers that stand for keys, mouse actions and other or async
 * events are first turned into a name, by range arithmetic or by a search of a constant table, and
 * that name is then set into the full phrase. Key names and full phrases are written to separate
 * static buffers, so a phrase can be built from a key name that is still in its own buffer.
 */
#include "runner/object/event_names.h"

#include <cstdio>

#include "runner/object/object.h"

namespace {

// Must stay apart from g_keyName: the key cases format a name held there into this buffer, and
// snprintf is undefined when its source and destination overlap.
char g_eventName[512];
char g_keyName[64];

constexpr const char* kUnknown = "<unknown>";

struct NamedNumber {
    int number;
    const char* name;
};

// Linear search that returns the first match; the array is taken by reference so that N is deduced
// and a table can grow without a count to maintain. The result points to a string literal, so
// later calls don't overwrite it.
template <size_t N>
const char* Lookup(const NamedNumber (&table)[N], int number) {
    for (const NamedNumber& e : table) {
        if (e.number == number) return e.name;
    }
    return kUnknown;
}

// Holds just the codes that Event_KeyName doesn't work out by range. An entry for a digit, a
// letter, 96 to 105 or 112 to 123 would never be reached through it.
constexpr NamedNumber kKeys[] = {
    {0, "<no key>"},      {1, "<any key>"},   {8, "<Backspace>"}, {9, "<Tab>"},        {13, "<Enter>"},
    {16, "<Shift>"},      {17, "<Ctrl>"},     {18, "<Alt>"},      {27, "<Escape>"},    {32, "<Space>"},
    {33, "<Page Up>"},    {34, "<Page Down>"}, {35, "<End>"},     {36, "<Home>"},      {37, "<Left>"},
    {38, "<Up>"},         {39, "<Right>"},    {40, "<Down>"},     {45, "<Insert>"},    {46, "<Delete>"},
    {106, "Keypad *"},    {107, "Keypad +"},  {109, "Keypad -"},  {110, "Keypad ."},   {111, "Keypad /"},
};

// The numbering has gaps, such as 12 to 15, 20 and 35, so the number is a search key and not an
// index into the array.
constexpr NamedNumber kMouse[] = {
    {0, "Left Button"},          {1, "Right Button"},         {2, "Middle Button"},        {3, "No Button"},
    {4, "Left Pressed"},         {5, "Right Pressed"},        {6, "Middle Pressed"},       {7, "Left Released"},
    {8, "Right Released"},       {9, "Middle Released"},      {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},     {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},       {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"}, {23, "Joystick 1 Button 3"}, {24, "Joystick 1 Button 4"},
    {25, "Joystick 1 Button 5"}, {26, "Joystick 1 Button 6"}, {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},     {32, "Joystick 2 Right"},    {33, "Joystick 2 Up"},       {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"}, {37, "Joystick 2 Button 2"}, {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"},
    {40, "Joystick 2 Button 5"}, {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},    {51, "Glob Right Button"},   {52, "Glob Middle Button"},  {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},  {55, "Glob Middle Pressed"}, {56, "Glob Left Released"},  {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},     {61, "Mouse Wheel Down"},
};

// Entries must stay below 60 to show in a display name, since Event_GetDisplayName sends 60 and
// above to kAsync.
constexpr NamedNumber kOther[] = {
    {0, "Outside Room"},     {1, "Intersect Boundary"}, {2, "Game Start"},       {3, "Game End"},
    {4, "Room Start"},       {5, "Room End"},           {6, "No More Lives"},    {7, "Animation End"},
    {8, "End Of Path"},      {9, "No More Health"},     {10, "User Defined 0"},  {11, "User Defined 1"},
    {12, "User Defined 2"},  {13, "User Defined 3"},    {14, "User Defined 4"},  {15, "User Defined 5"},
    {16, "User Defined 6"},  {17, "User Defined 7"},    {18, "User Defined 8"},  {19, "User Defined 9"},
    {20, "User Defined 10"}, {21, "User Defined 11"},   {22, "User Defined 12"}, {23, "User Defined 13"},
    {24, "User Defined 14"}, {25, "User Defined 15"},   {30, "Close Button"},    {40, "Outside View 0"},
    {41, "Outside View 1"},  {42, "Outside View 2"},    {43, "Outside View 3"},  {44, "Outside View 4"},
    {45, "Outside View 5"},  {46, "Outside View 6"},    {47, "Outside View 7"},  {50, "Boundary View 0"},
    {51, "Boundary View 1"}, {52, "Boundary View 2"},   {53, "Boundary View 3"}, {54, "Boundary View 4"},
    {55, "Boundary View 5"}, {56, "Boundary View 6"},   {57, "Boundary View 7"}, {58, "Animation Update"},
};

constexpr NamedNumber kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},   {63, "Dialog"},          {67, "Cloud"},
    {68, "Networking"},   {69, "Steam"},        {70, "Social"}, {71, "Push"},            {72, "Save-Load"},
    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
};

// The format may use one to three %s: unused trailing arguments are ignored by snprintf, hence the
// empty defaults. Text past 511 characters is cut off. No argument may point into g_eventName.
const char* Compose(const char* format, const char* a, const char* b = "", const char* c = "") {
    std::snprintf(g_eventName, sizeof g_eventName, format, a, b, c);
    return g_eventName;
}

}  // namespace

// The ranges are tested on the raw code, so 65 gives "A-key", 97 gives "Keypad-1" (97 - 96) and
// 112 gives "F1" (112 - 111). Lowercase letters have no range of their own: 'a' is 97 and so reads
// as a keypad digit.
const char* Event_KeyName(int code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
        std::snprintf(g_keyName, sizeof g_keyName, "%c-key", code);
    } else if (code >= 96 && code <= 105) {
        std::snprintf(g_keyName, sizeof g_keyName, "Keypad-%d", code - 96);
    } else if (code >= 112 && code <= 123) {
        std::snprintf(g_keyName, sizeof g_keyName, "F%d", code - 111);
    } else {
        // Returns the table's literal directly and leaves g_keyName as the last formatted key left
        // it.
        return Lookup(kKeys, code);
    }
    return g_keyName;
}

const char* Event_MouseEventName(int number) { return Lookup(kMouse, number); }
const char* Event_OtherEventName(int number) { return Lookup(kOther, number); }
const char* Event_AsyncEventName(int number) { return Lookup(kAsync, number); }

const char* Event_GetDisplayName(int type, int number) {
    switch (type) {
        case 0: return "Create Event";
        case 1: return "Destroy Event";
        case 2:
            std::snprintf(g_eventName, sizeof g_eventName, "Alarm Event for alarm %d", number);
            return g_eventName;
        case 3:
            std::snprintf(g_eventName, sizeof g_eventName, " Step Event%d", number);
            return g_eventName;
        case 4: return Compose(" Step Event%s", Object_Name(number));
        // The inner call fills g_keyName before Compose writes g_eventName; code 13 gives
        // "Keyboard Event for <Enter> Key".
        case 5: return Compose("%s%s%s", "Keyboard Event for ", Event_KeyName(number), " Key");
        case 6: return Compose("%s%s", "Mouse Event for ", Event_MouseEventName(number));
        case 7:
            // One type covers two tables, split at 60: 10 gives "Other Event: User Defined 0" and
            // 62 gives "Async Event: HTTP". A negative number takes the first branch and ends as
            // "<unknown>".
            if (number < 60) return Compose("%s%s", "Other Event: ", Event_OtherEventName(number));
            return Compose("Async Event: %s", Event_AsyncEventName(number));
        case 8: return "Draw Event";
        case 9: return Compose("%s%s%s", "Key Press Event for ", Event_KeyName(number), " Key");
        case 10: return Compose("%s%s%s", "Key Release Event for ", Event_KeyName(number), " Key");
        default: return "<Unknown Event>";
    }
}
