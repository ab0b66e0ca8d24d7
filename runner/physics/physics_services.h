// What start-up asks of the physics glue.
#pragma once

void Physics_RegisterFunctions();
void Physics_InstallAssertHandler();
