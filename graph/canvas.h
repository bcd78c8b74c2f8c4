// The canvas backend's settings (graph/backend_canvas.cpp): the size of the
// surface that InitGraph opens, and how many canvas pixels a side each of
// its pixels takes. The page sets them before the program starts.
#pragma once

void SetCanvasSize(int width, int height, int scale);

// Copies the surface's changes since the last call to the canvas: only the
// changed rectangles, each pixel as a scale x scale block.
void PresentToCanvas();
