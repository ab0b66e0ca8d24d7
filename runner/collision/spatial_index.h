// The spatial index of instance boxes (an RTree, present only under the
// spatial-index option) and its two work lists: the update queue (boxes to
// recompute) and the tree-update list (instances to query next pass).
#pragma once

#include "runner/collision/rtree.h"
#include "runner/sprite/sprite_record.h"

class CInstance;

void Instance_FlushSpatialUpdates();
void Instance_RegisterSpatial(CInstance* instance);
void Instance_UpdateSpatial(CInstance* instance, const RectI& oldBox);
void Instance_RemoveSpatial(CInstance* instance);
void InstanceTree_Rebuild();
// Deletes the tree (the removal pass of many destroyed instances).
void InstanceTree_Delete();
RTree* InstanceTree_Get();  // null when absent
bool Instance_IsIgnored(const CInstance* instance);
// The box of an instance with min <= max on each axis.
RTreeRect Instance_NormalisedBox(const CInstance* instance);
