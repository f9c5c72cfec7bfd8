// Tensors between the specimen, geographic and tilt-corrected systems.
//
// Specimen -> geographic: with the X axis at azimuth az and plunge pl and the
// Y axis horizontal at az + 90, the specimen's axes in geographic terms are
//   X1 = ( cos az cos pl,  sin az cos pl,  sin pl)
//   X2 = (-sin az,         cos az,         0     )
//   X3 = X1 x X2
// and with A = [X1 X2 X3] (columns) the tensor is A M A^T.
// Geographic -> tilt: the rotation about the strike that brings the bedding
// pole (dip direction a, dip d) to the vertical, R M R^T, with
//   R = [[ sin²a + cos²a cos d,      -sin a cos a (1 - cos d),  cos a sin d ],
//        [ -sin a cos a (1 - cos d),  cos²a + sin²a cos d,      sin a sin d ],
//        [ -cos a sin d,             -sin a sin d,              cos d       ]].
// Both are rotations, so the trace, and with it any normalisation, is kept.
// All in double.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "formats/neutral_form.h"

namespace tensavg {

SymTensor RotateToGeographic(const SymTensor& s, const Orientation& orientation);
SymTensor RotateToTilt(const SymTensor& geographic, const Bedding& bedding);

enum class TensorSource {
  Given,    // the file gives the tensor in the asked system
  Rotated,  // rotated from another system with the file's orientation or bedding
  AsGiven,  // no frame stated, or no orientation: kept in specimen coordinates
  Missing,  // the file holds other systems but cannot give this one
};

struct TensorChoice {
  TensorSource source = TensorSource::Missing;
  SymTensor tensor;  // meaningful unless Missing
};

// The specimen's tensor in `system`: the given one, else rotated from the
// specimen system (with the orientation, then the bedding) or from the
// geographic one (with the bedding), else the specimen tensor as given when
// the file states no frame or the specimen has no orientation; else Missing.
TensorChoice TensorIn(const Specimen& specimen, CoordSystem system);

// TensorIn for every specimen of a set, with what the user must be told:
// one "specimen coordinates" warning for the file if any specimen is kept as
// given, and one note with the count of those left out.
struct SystemTensors {
  std::vector<TensorChoice> choices;  // one per specimen, in order
  std::vector<Problem> notes;
};
SystemTensors TensorsIn(const SpecimenSet& set, CoordSystem system, const std::string& fileName);
// The notes of TensorsIn from the number of specimens kept as given and the
// number left out.
std::vector<Problem> SystemNotes(int asGiven, int missing, CoordSystem system,
                                 const std::string& fileName);

// The two orientation angles of the collection format's AMO record for the
// specimen: azimuth and minus the plunge of its X axis; 0, 0 unoriented.
std::array<double, 2> CollectionOrientation(const Specimen& specimen);

}  // namespace tensavg
