// The canvas backend's settings (graph/backend_canvas.cpp): the size of the
// surface that InitGraph opens, which is the canvas's own, pixel for pixel
// (the page scales the canvas as it shows it). The page sets it before the
// program starts.
#pragma once

void SetCanvasSize(int width, int height);

// Copies the surface's changes since the last call to the canvas: only the
// changed rectangles.
void PresentToCanvas();
