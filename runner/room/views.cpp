#include "runner/room/views.h"

// Until views are mapped the port scales stay at 1 and there is no table to refresh.
void GR_Views_Update() {}
