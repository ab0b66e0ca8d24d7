// The ini_* builtins over the one open INI, and the direct entries of compiled code.
#pragma once

void Ini_RegisterFunctions();
// Flushes and deletes the open INI, then opens the named file.
void Ini_Open(const char* name);
double Ini_ReadReal(const char* section, const char* key, double def);
void Ini_WriteReal(const char* section, const char* key, double value);
// Shut-down and tests: flushes and deletes the open INI.
void Ini_CloseOpen();
