// The six read-only platform variables, registered last of the builtin variables.
#pragma once

void OS_RegisterVariables();
