// The views of the current room, brought up to date once per drawn frame:
// followed targets, cameras, the mouse-mapping table and the port scales.
#pragma once

void GR_Views_Update();
