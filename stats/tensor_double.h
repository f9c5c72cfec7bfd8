// A sample's tensor in double, its normalisations and the mean of a site's.
//
//   A = K1 u1 u1^T + K2 u2 u2^T + K3 u3 u3^T,  u = (cos D cos I, sin D cos I, sin I),
// the frame x north, y east, z down. The principal values are taken as the
// measurement gives them and in its order: nothing is sorted here. Angles are
// turned to radians with the exact value of pi (this is new double arithmetic,
// not the screen's float path with its twelve-decimal pi).
#pragma once

#include <optional>
#include <span>

#include "tensor/sym_tensor.h"
#include "tensor/types.h"

namespace tensavg {

// A = sum_k K_k u_k u_k^T. Not finite when a field is not.
SymTensor TensorFromMeasurement(const Measurement& m);

// t divided by `divisor`; empty when the divisor is 0 or a result is not
// finite.
std::optional<SymTensor> Scaled(const SymTensor& t, double divisor);

// TensorFromMeasurement(m) divided by m.K1 (K1) or by its trace (Trace).
// Empty when that divisor is 0 or a value is not finite: the sample then
// enters no mean.
std::optional<SymTensor> NormalisedTensor(const Measurement& m, Normalisation rule);

// t / trace(t), empty as Scaled is.
std::optional<SymTensor> UnitTrace(const SymTensor& t);

// The component-by-component mean. Requires at least one tensor.
SymTensor MeanTensor(std::span<const SymTensor> tensors);

}  // namespace tensavg
