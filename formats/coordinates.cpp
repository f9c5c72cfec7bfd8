/*
 * Finds the tensor of each specimen in a wanted coordinate system, rotating it there when the file
 * does not hold it. Both public rotations build a 3x3 matrix from angles in degrees and pass it to
 * one shared matrix product. TensorIn prefers a stored tensor to a rotated one, and chains the two
 * rotations when tilt must be reached from the specimen system. TensorsIn applies it to a whole
 * set and turns the tally of outcomes into notes.
 */
#include "formats/coordinates.h"

#include <cmath>
#include <numbers>

namespace tensavg {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr double kRadian = std::numbers::pi / 180;

Matrix ToMatrix(const SymTensor& s) {
  return {{{s.xx, s.xy, s.xz}, {s.xy, s.yy, s.yz}, {s.xz, s.yz, s.zz}}};
}

// R M R^T, kept symmetric by taking the upper triangle.
SymTensor Rotate(const Matrix& r, const SymTensor& s) {
  const Matrix m = ToMatrix(s);
  // Zeroed first, as the loops add into it; it ends up holding R M.
  Matrix rm{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) rm[i][j] += r[i][k] * m[k][j];
  Matrix out{};
  // Reading r as [j][k] multiplies by the transpose. With j starting at i the lower triangle stays
  // zero, so only the upper one may be read below.
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[i][j] += rm[i][k] * r[j][k];
  // SymTensor's order is xx, yy, zz, xy, yz, xz: yz comes before xz.
  return {out[0][0], out[1][1], out[2][2], out[0][1], out[1][2], out[0][2]};
}

}  // namespace

SymTensor RotateToGeographic(const SymTensor& s, const Orientation& orientation) {
  const double ca = std::cos(orientation.azimuth * kRadian);
  const double sa = std::sin(orientation.azimuth * kRadian);
  const double cp = std::cos(orientation.plunge * kRadian);
  const double sp = std::sin(orientation.plunge * kRadian);
  // Columns X1, X2, X3 = X1 x X2.
  const Matrix a = {{{ca * cp, -sa, -ca * sp}, {sa * cp, ca, -sa * sp}, {sp, 0, cp}}};
  // With azimuth 90 and plunge 0, the specimen's xx becomes the geographic yy and xy changes sign.
  return Rotate(a, s);
}

SymTensor RotateToTilt(const SymTensor& geographic, const Bedding& bedding) {
  const double ca = std::cos(bedding.dipDirection * kRadian);
  const double sa = std::sin(bedding.dipDirection * kRadian);
  const double cd = std::cos(bedding.dip * kRadian);
  const double sd = std::sin(bedding.dip * kRadian);
  // Dip 0 gives the identity. Dip direction 0 with dip 90 swaps xx and zz.
  const Matrix r = {{{sa * sa + ca * ca * cd, -sa * ca * (1 - cd), ca * sd},
                     {-sa * ca * (1 - cd), ca * ca + sa * sa * cd, sa * sd},
                     {-ca * sd, -sa * sd, cd}}};
  return Rotate(r, geographic);
}

TensorChoice TensorIn(const Specimen& specimen, CoordSystem system) {
  const auto& given = specimen.tensors;
  const auto& inSpecimen = given[static_cast<int>(CoordSystem::Specimen)];
  // Without a stated frame the asked system is ignored, and even a known orientation is not
  // applied.
  if (!specimen.frameStated) {
    if (inSpecimen) return {TensorSource::AsGiven, *inSpecimen};
    return {};
  }
  if (const auto& asked = given[static_cast<int>(system)]) return {TensorSource::Given, *asked};
  if (system == CoordSystem::Specimen) return {};

  std::optional<SymTensor> geographic = given[static_cast<int>(CoordSystem::Geographic)];
  bool rotated = false;
  if (!geographic && inSpecimen && specimen.orientation) {
    geographic = RotateToGeographic(*inSpecimen, *specimen.orientation);
    rotated = true;
  }
  // There is no way back from tilt: a file with only tilt-corrected tensors yields Missing here.
  if (system == CoordSystem::Geographic && geographic) return {TensorSource::Rotated, *geographic};
  if (system == CoordSystem::Tilt && geographic && specimen.bedding) {
    return {TensorSource::Rotated, RotateToTilt(*geographic, *specimen.bedding)};
  }
  // Nothing but the specimen system, and no orientation to leave it by.
  const bool onlySpecimen = inSpecimen && !rotated &&
                            !given[static_cast<int>(CoordSystem::Geographic)] &&
                            !given[static_cast<int>(CoordSystem::Tilt)];
  // An oriented specimen without bedding, asked for in tilt, ends as Missing, not AsGiven.
  if (onlySpecimen && !specimen.orientation) return {TensorSource::AsGiven, *inSpecimen};
  return {};
}

SystemTensors TensorsIn(const SpecimenSet& set, CoordSystem system, const std::string& fileName) {
  static constexpr const char* kNames[] = {"specimen", "geographic", "tilt-corrected"};
  SystemTensors out;
  out.choices.reserve(set.specimens.size());
  int asGiven = 0, missing = 0;
  for (const Specimen& specimen : set.specimens) {
    // Missing choices are pushed too, so that choices[i] stays matched to specimens[i].
    out.choices.push_back(TensorIn(specimen, system));
    asGiven += out.choices.back().source == TensorSource::AsGiven;
    missing += out.choices.back().source == TensorSource::Missing;
  }
  // When specimen coordinates were asked for, a tensor kept as given is what was wanted, so no
  // note is due.
  if (asGiven > 0 && system != CoordSystem::Specimen) {
    out.notes.push_back({fileName, 0,
                         "specimen coordinates: " + std::to_string(asGiven) +
                             " specimen(s) without a stated system or orientation are used as "
                             "given"});
  }
  if (missing > 0) {
    out.notes.push_back({fileName, 0,
                         std::to_string(missing) + " specimen(s) left out: the file holds no " +
                             kNames[static_cast<int>(system)] +
                             " tensor for them and none can be rotated to it"});
  }
  return out;
}

std::array<double, 2> CollectionOrientation(const Specimen& specimen) {
  if (!specimen.orientation) return {0, 0};
  return {specimen.orientation->azimuth, -specimen.orientation->plunge};
}

}  // namespace tensavg
