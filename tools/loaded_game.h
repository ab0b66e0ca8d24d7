// Putting away a writer-made game that a test or benchmark loaded in process,
// so that the next one loads and starts as in a fresh process.
#pragma once

namespace qbw {

// Frees the live rooms (without their end events: Run_GameEnd first runs
// those) and the layers' scratch instance, the room templates, every instance, the event lists, the objects and
// the code objects, unbinds the compiled entries and clears the run's room
// request and running state. The loaded tables point into the file's bytes,
// which must live until this returns.
void UnloadGame();

}  // namespace qbw
