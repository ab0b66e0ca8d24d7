// Binding the compiled game to this run: the names by which compiled code
// refers to variables and functions become ids and indices, and the settings
// the data file and the descriptor give reach the subsystems that use them.
#pragma once

#include "runner/core/compiled_game.h"

// The finders the function registry and the asset lookup ask for names they
// do not own (scripts, paths, fonts, rooms).
void Binding_InstallNameSources();

// Makes the global-variables object with the larger of the global and
// instance slot counts (the descriptor's when positive, else the variable
// chunk's) and sets the instance slot count.
void Binding_CreateGlobals(const CompiledGameDescriptor& descriptor);

// After the main walk: the descriptor's entry table and stack-trace head, the
// option chunk's abort-on-every-error option and constant names, then the
// records: each variable record gets its builtin-variable id or 100000 + its
// index in the table of all names, each function record its registry index
// (-1, unreported, when the name is unknown), each asset record the index
// asset_get_index gives its name (-1 when unknown). A compiled game (no CODE chunk)
// whose file refers to entries the descriptor does not serve has the count of
// them written once to the debug console: they run nothing.
void Binding_BindGame(const CompiledGameDescriptor& descriptor);

// The distinct code indices of the loaded objects' events, rooms' creation
// codes and scripts that no compiled function of the descriptor serves.
int Binding_CountUnservedEntries(const CompiledGameDescriptor& descriptor);
