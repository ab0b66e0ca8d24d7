// The broad phase of the collision queries: two uniform grids, one over the
// instances' bounding boxes and one over their positions, that narrow a query
// on an object to the few members of its family that can answer it. The
// answers stay those of the list search: candidates come back in the order of
// the object's family list, and the caller applies the same test to each.
//
// Invariant: after BroadPhase_Sync, every instance off the box-change list is
// filed under its current box (clean, since the sync computes dirty boxes)
// and its current position; an instance whose box cannot be filed by cells
// (inverted, huge or spanning too many cells) is on the wide list, which every
// box query takes whole, and one whose position is not finite or huge is on
// the far list, which every nearest query takes whole.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CObject;

// Whether the queries may use the grids: only without the spatial-index
// option, under which the R-tree's shape (and with it the answers of its
// path and the order of collision events) depends on exactly which boxes the
// list search recomputes.
bool BroadPhase_Usable();
// Switches the grids off (and on again) so that tests and benchmarks can set
// the plain list search beside them; on at start.
void BroadPhase_SetEnabled(bool enabled);
// Files every instance of the box-change list where it stands now.
void BroadPhase_Sync();
// How many times an instance has been filed by a sync so far: while it and
// the box-change list stay as they were, every box and position is where the
// grids last saw it.
uint64_t BroadPhase_Filings();
// The members of the object's family list whose boxes may meet the inclusive
// rectangle, in list order (the first node of each), live or not; false when
// the grid cannot answer (a rectangle too large for it), and the caller takes
// the list search. The caller syncs first. With seqs, each candidate's place
// in the list comes too.
bool BroadPhase_BoxCandidates(const CObject* family, int64_t left, int64_t top, int64_t right, int64_t bottom,
                              std::vector<CInstance*>* out, std::vector<uint64_t>* seqs = nullptr);
// instance_nearest over the object's family: the live member nearest to
// (x, y) as the list search finds it (distances rounded to single precision,
// the first of equal ones in list order). False when the grid cannot answer.
bool BroadPhase_Nearest(const CObject* family, float x, float y, CInstance** found);
// Drops an instance from the grids (the instance layer calls it through its
// hooks when an instance is freed).
void BroadPhase_Remove(CInstance* instance);
// Number of instances filed (tests).
int BroadPhase_FiledCount();
