// The headless backend's one setting: the size of the surface that InitGraph
// opens (default 1920x1080). InitGraph may be called again to start afresh.
#pragma once

void SetHeadlessSize(int width, int height);
