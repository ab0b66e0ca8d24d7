// The file builtins: binary and text files by handle (in-memory files of the
// sandbox, written back at close), the legacy single file and whole-file
// operations.
#pragma once

// Clears the tables and registers the builtins.
void File_RegisterFileBuiltins();
// Shut-down: closes every open file, writing back those open for writing.
void File_CloseAllFiles();

// The legacy single file (sandboxed as the others: read mapping to read,
// save mapping to write) and the whole-file builtins.
void File_RegisterLegacyBuiltins();
void File_CloseLegacy();
