// The software type's fast step (soft::Fast) within the whole step: on the
// programs' states it keeps to its common case, and wherever a step meets
// anything else (tests/support/step_cases.h) the step's result and faults
// are still the x87's, from a table the x87 gave (every exception masked,
// so that it delivers the values an unmasked fault would stop; the software
// type records its faults instead of stopping).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <variant>

#include "core/runge_kutta.h"
#include "programs/catalogue.h"
#include "tests/support/step_cases.h"

namespace {

using namespace step_cases;

// The state after one step (binary64 bits) and the faults it raised
// (invalid 1, division by zero 4, overflow 8), as the x87 gave them.
template <int N>
struct Expected {
  std::uint64_t bits[N];
  unsigned faults;
};

// clang-format off
const Expected<8> kPlanar[] = {
    {{0x4079D373E343F803, 0xC001515270BFECCE, 0xC04ECE111734BCE0, 0xBFFC4438BA9252E3, 0x4078E8EB59E8AA8A, 0xBFF67E7B4D4C5EB1, 0xC04D771A40F5635C, 0x3FF2A22CE678F927}, 0},
    {{0x4062BF6C8BE09C68, 0xBFA47AB5A8D5792F, 0x4001FFD0D05623C1, 0x4003FF62B708AE5E, 0x4078F18F760D24D3, 0xBFF0168BC20C9612, 0xC04E228317D42AC4, 0xBFD3258B573E6803}, 0},
    {{0x4053FBF3BF15C5D3, 0xBFC1FB25AE8B0641, 0xC011FEC924F63D83, 0xC013FBF4907F96FE, 0xC053FBF490746705, 0x3FC1F3E704E3BC53, 0x401971FF3E1ED0F2, 0x401C41F96DCC9580}, 0},
    {{0x3FF59981B62D5398, 0x3FF7FFB05F00CF83, 0x4068FFAD0E3833E5, 0xBF970A4E00A1A521, 0x4072BFED91652047, 0xBF847AE8A97B76B5, 0x3FECCCC35CDCA389, 0x3FEFFFE08AD461AD}, 0},
    {{0x4079ED8B5116203C, 0xBFD51BBEC8F171FA, 0xC04ECE3FC54BFB3F, 0xBFFC5D1291F6F9F5, 0x4078E8BA96F355D1, 0xBFF71D2E3F96BCC8, 0xC04D76E66F04BDF5, 0x3FF2BDC49CBA8F17}, 0},
    {{0x3F4DE4A53D0D10F3, 0x3F60AB5160671DEC, 0x4048EB02254579B7, 0xBFD75997B624F966, 0x404DFBDD658C5A50, 0xBFB276C50DD34822, 0xC051386D1CD33934, 0x3FF490E7E77CE09A}, 0},
    {{0x3F4DE4A53D0D10F3, 0x3F60AB5160671DEC, 0x4048EB02254579B7, 0xBFD75997B624F966, 0x404DFBDD658C5A50, 0xBFB276C50DD34822, 0xC051386D1CD33934, 0x3FF490E7E77CE09A}, 0},
    {{0x7FF8000000000000, 0x7FF8000000000000, 0x7FF8000000000000, 0x7FF8000000000000, 0x7FF8000000000000, 0x7FF8000000000000, 0x7FF8000000000000, 0x7FF8000000000000}, 0},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 1},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 1},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 1},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 1},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 5},
    {{0x5551DBF316B346E8, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x40495F5F3C7BC608, 0x3FE510E76A50673E, 0x40218DA016AAB3FC, 0x3FFF250F8802A4CB}, 8},
    {{0x7FEB3C22AB9E8251, 0x7FEE42D130773B76, 0x3A1AF4136AF2F6D5, 0x3A1DF2C03DF1840A, 0x40495F5F3C7BC608, 0x3FE510E76A50673E, 0x40218DA016AAB3FC, 0x3FFF250F8802A4CB}, 8},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 9},
    {{0x4079D37D3E14E5F3, 0xC00146EB4FC9DF86, 0xC04ECE1C068D5114, 0xBFFC4746ED3B3928, 0x4078E8F56919B445, 0xBFF6681737EFBFA3, 0xC04D772643D03546, 0x3FF29ED7573C1D5F}, 0},
};
const Expected<12> kSpatial[] = {
    {{0xBF45B8BDE3E2146A, 0xBF65B891CCDB0426, 0x3FE9EB7764B3C049, 0x3FF9EB5BF08DC9C2, 0x4058FFCD6BD82A27, 0xBF894A10690EA9B5, 0x4058FFCD6BD82A27, 0xBF894A10690EA9B5, 0xBFE9EB7764B3C049, 0xBFF9EB5BF08DC9C2, 0xBF45B8BDE3E2146A, 0xBF65B891CCDB0426}, 0},
    {{0x40627FF1F9B091AD, 0xBF7C0C8677944D46, 0x3FF39994A5ACE3D9, 0x4003998ABDE5EA4A, 0x0000000000000000, 0x0000000000000000, 0x40631FF2E085DB43, 0xBF7A3EDA0AA7CD03, 0x3FF5332E59E211CE, 0x40053324A754CBDC, 0x0000000000000000, 0x0000000000000000}, 0},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 1},
    {{0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000}, 5},
};
// clang-format on

// Whether the fast step alone, from s, stays in its common case.
template <Model M>
bool FastStepKeepsToItsCommonCase(const ModelState<M>& s, const VariantParameters<M>& p) {
  StateIn<M, soft::Fast> t;
  soft::Fast::Begin();
  for (ComponentIndex i = 1; i <= ModelConstants<M>::N; ++i) t[i] = soft::Fast(s[i]);
  RungeKuttaStepIn<M, soft::Fast>(t, p);
  return !soft::Fast::Unusual();
}

template <Model M, int N, std::size_t K>
void CheckCases(const std::vector<StepCase<M>>& cases, const Expected<N> (&expected)[K]) {
  ASSERT_EQ(cases.size(), K);
  soft::RecordFaultsInstead(true);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const StepCase<M>& c = cases[k];
    EXPECT_EQ(FastStepKeepsToItsCommonCase<M>(c.p.initialState, c.p), !c.unusual) << c.what;
    ModelState<M> s = c.p.initialState;
    soft::TakeRecordedFlags();
    RungeKuttaStep<M>(s, c.p);
    EXPECT_EQ(soft::TakeRecordedFlags() & soft::kFaults, expected[k].faults) << c.what;
    for (int i = 0; i < N; ++i) {
      std::uint64_t bits;
      std::memcpy(&bits, &s.component[i], sizeof bits);
      EXPECT_EQ(bits, expected[k].bits[i]) << c.what << ", component " << i + 1;
    }
  }
  soft::RecordFaultsInstead(false);
}

TEST(SoftFastStep, GivesTheX87sStepAndFaultsOnEveryKindOfCase) {
  CheckCases<Model::Planar>(PlanarCases(), kPlanar);
  CheckCases<Model::Spatial>(SpatialCases(), kSpatial);
}

// The programs' own trajectories never leave the fast step (the hashes of
// trajectory_test say that its results are the x87's).
TEST(SoftFastStep, KeepsToItsCommonCaseOnThePrograms) {
  for (const CatalogueEntry& e : kCatalogue) {
    std::visit(
        [&](const auto& p) {
          constexpr Model M = std::decay_t<decltype(p)>::model;
          ModelState<M> s = p.initialState;
          int detours = 0;
          for (int k = 0; k < 2000; ++k) {
            if (!FastStepKeepsToItsCommonCase<M>(s, p)) ++detours;
            RungeKuttaStep<M>(s, p);
          }
          EXPECT_EQ(detours, 0) << e.name;
        },
        e.parameters);
  }
}

}  // namespace
