// What the operating system says of itself.
#pragma once

// The kernel's major version times 65,536 plus its minor version; -1 when unknown.
int Platform_OSVersion();
