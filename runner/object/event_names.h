// Readable names of events for error reports: "Keyboard Event for A-key Key".
// Composed names live in static buffers that the next call overwrites, so a
// caller copies the text before asking again.
#pragma once

const char* Event_GetDisplayName(int type, int number);
// "<unknown>" for a code or number the table does not hold.
const char* Event_KeyName(int code);
const char* Event_MouseEventName(int number);
const char* Event_OtherEventName(int number);
const char* Event_AsyncEventName(int number);
