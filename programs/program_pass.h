// The part of a program that the headless renderer shares: its start (state,
// window, scene) and one pass (plot, step). The console loop around them is
// in programs/driver.h.
//
//   start  fill the state from the catalogue row, InitGraph(Detect), draw the
//          fixed scene; planar: record the first old square positions
//   pass   plot the current state (one drawing change), then RungeKuttaStep
//
// The state is program-wide, static and zero at start; nothing is allocated.
#pragma once

#include <cstdint>

#include "core/runge_kutta.h"
#include "display/planar_view.h"
#include "display/spatial_view.h"
#include "graph/graph.h"

template <Model M>
inline ModelState<M> ProgramState;  // the simulated state s

// The fixed scene; the planar style also records the squares' first old
// positions, which its first pass erases.
inline void SetUpScene(const VariantParameters<Model::Spatial>& p) {
  DrawSpatialScene(p.centreX, p.upperCentreY, p.lowerCentreY);
}
inline void SetUpScene(const VariantParameters<Model::Planar>& p) {
  DrawPlanarScene(p.centreX, p.centreY);
  InitPlanarPositions(ProgramState<Model::Planar>, p);
}

inline void Plot(const VariantParameters<Model::Spatial>& p) { PlotSpatialStep(ProgramState<Model::Spatial>, p); }
inline void Plot(const VariantParameters<Model::Planar>& p) { PlotPlanarStep(ProgramState<Model::Planar>, p); }

// Start: the state, the window, the scene. The scene is drawn whatever
// InitGraph achieved; the library itself stops a run that has no surface.
template <Model M>
void StartProgram(const VariantParameters<M>& p) {
  ProgramState<M> = p.initialState;
  std::int16_t driver = Detect, mode = 0;
  InitGraph(driver, mode, " ");
  SetUpScene(p);
}

// One pass: the plot is one drawing change, so a window never shows half of
// it; then the state advances by one step.
template <Model M>
void RunPass(const VariantParameters<M>& p) {
  BeginDrawing();
  Plot(p);
  EndDrawing();
  RungeKuttaStep<M>(ProgramState<M>, p);
}
