// The variant catalogue: every per-program constant of the eight programs.
//
// One row per program, named. A program is built with exactly its own row
// (programs/program_main.cpp picks it at compile time by the name the build
// gives); tools look rows up by name at run time. Adding a program takes one
// row here and its name in the build's program list.
//
// The model constants (N, step, pause) are in core/model.h, the display-style
// constants in display/style.h. Every coefficient is a whole number, exact in
// any format.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/model.h"

using SpatialParameters = VariantParameters<Model::Spatial>;
using PlanarParameters = VariantParameters<Model::Planar>;

constexpr Extended Coefficient(int v) { return Extended{static_cast<double>(v)}; }

struct CatalogueEntry {
  std::string_view name;
  std::variant<SpatialParameters, PlanarParameters> parameters;
};

// Initial states in StateVector order:
//   spatial: x1 vx1 y1 vy1 z1 vz1 x2 vx2 y2 vy2 z2 vz2
//   planar:  x1 vx1 y1 vy1 x2 vx2 y2 vy2
inline constexpr std::array kCatalogue{
    CatalogueEntry{"orbit3d-a", SpatialParameters{.centralCoefficient = Coefficient(-300),
                                                  .coupling = Coefficient(-150),
                                                  .initialState = {{0, 0, 0, 1.62, 100, 0, 100, 0, 0, -1.62, 0, 0}},
                                                  .centreX = 320,
                                                  .upperCentreY = 100,
                                                  .lowerCentreY = 320}},
    CatalogueEntry{"orbit3d-b", SpatialParameters{.centralCoefficient = Coefficient(-1000),
                                                  .coupling = Coefficient(14),
                                                  .initialState = {{-100, 0, 0, -2.9, 30, 0, 0, -2.5, 150, 0, 0, 0}},
                                                  .centreX = 320,
                                                  .upperCentreY = 50,
                                                  .lowerCentreY = 220}},
    CatalogueEntry{"orbit3d-c", SpatialParameters{.centralCoefficient = Coefficient(-1000),
                                                  .coupling = Coefficient(20),
                                                  .initialState = {{148, 0, 0, 2.45, 0, 1.5, 153, 0, 0, 2.65, 0, -1.5}},
                                                  .centreX = 320,
                                                  .upperCentreY = 50,
                                                  .lowerCentreY = 220}},
    CatalogueEntry{"orbit2d-a", PlanarParameters{.centralCoefficient = Coefficient(-1000),
                                                 .couplingOnBody1 = Coefficient(90),
                                                 .couplingOnBody2 = Coefficient(100),
                                                 .initialState = {{415, -1.8, -60, -1.8, 400, -1.8, -60, 1.2}},
                                                 .centreX = 200,
                                                 .centreY = 175}},
    CatalogueEntry{"orbit2d-b", PlanarParameters{.centralCoefficient = Coefficient(-1000),
                                                 .couplingOnBody1 = Coefficient(0),
                                                 .couplingOnBody2 = Coefficient(4),
                                                 .initialState = {{150, 0, 0, 2.5, 400, -1, -60, -0.3}},
                                                 .centreX = 149,
                                                 .centreY = 175}},
    CatalogueEntry{"orbit2d-c", PlanarParameters{.centralCoefficient = Coefficient(-1000),
                                                 .couplingOnBody1 = Coefficient(0),
                                                 .couplingOnBody2 = Coefficient(265),
                                                 .initialState = {{234, 0, 0, 2, 0, 6, -50, 0}},
                                                 .centreX = 250,
                                                 .centreY = 275}},
    CatalogueEntry{"orbit2d-d", PlanarParameters{.centralCoefficient = Coefficient(-2000),
                                                 .couplingOnBody1 = Coefficient(0),
                                                 .couplingOnBody2 = Coefficient(0),
                                                 .initialState = {{80, 0, 0, -5, -80, 0, 0, 7.07}},
                                                 .centreX = 149,
                                                 .centreY = 175}},
    CatalogueEntry{"orbit2d-e", PlanarParameters{.centralCoefficient = Coefficient(-1000),
                                                 .couplingOnBody1 = Coefficient(0),
                                                 .couplingOnBody2 = Coefficient(0),
                                                 .initialState = {{250, 0, 0, -1, 1000, -5, 50, 0}},
                                                 .centreX = 149,
                                                 .centreY = 175}},
};

// The index of the entry of that name; kCatalogue.size() when there is none.
constexpr std::size_t IndexOf(std::string_view name) {
  std::size_t i = 0;
  while (i < kCatalogue.size() && kCatalogue[i].name != name) ++i;
  return i;
}

// The entry of that name, or nullptr.
constexpr const CatalogueEntry* FindProgram(std::string_view name) {
  const std::size_t i = IndexOf(name);
  return i < kCatalogue.size() ? &kCatalogue[i] : nullptr;
}

// The row of a program known at compile time, typed by its model. A name
// that is not in the catalogue, or a row of the other model, does not compile.
template <Model M>
constexpr const VariantParameters<M>& Row(std::string_view name) {
  return std::get<VariantParameters<M>>(FindProgram(name)->parameters);
}

constexpr Model ModelOf(const CatalogueEntry& e) {
  return std::visit([](const auto& p) { return p.model; }, e.parameters);
}

constexpr std::string_view ModelName(Model m) { return m == Model::Spatial ? "spatial" : "planar"; }

// The pause a program makes each pass, its model's.
constexpr std::uint16_t DelayMsOf(const CatalogueEntry& e) {
  return std::visit([](const auto& p) { return ModelConstants<std::decay_t<decltype(p)>::model>::delayMs; },
                    e.parameters);
}
