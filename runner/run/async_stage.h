// The async stage of the frame: the producers' polls, then the request list
// walked once, delivering finished records as asynchronous "other" events.
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;

void Async_Dispatch();
// (7, number) on every instance of the objects that have it, without the
// room-change filter; only 60 to 64, 67 and 69 to 75.
void Async_PerformEvent(int number);
// The progress map of a record being received; returns 62.
int Async_HttpProgressMap(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
