// Fills the interpreter's hook record with the object layer's instances,
// variables, locals objects, with collection and scripts.
#pragma once

void Object_InstallInterpreterHooks();
