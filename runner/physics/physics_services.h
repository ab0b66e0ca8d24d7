// What start-up asks of the physics glue.
#pragma once

void Physics_RegisterFunctions();
void Physics_InstallAssertHandler();
class CRoom;
void Physics_StepWorld(CRoom* room, bool anyPath);
