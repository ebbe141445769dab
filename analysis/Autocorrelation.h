#pragma once

namespace sonavix {

// Zeros that must follow the frame given to Autocorrelation.
inline constexpr int kAutocorrelationPadding = 64;

// r[k] = sum over i < n - k of x[i] x[i + k] for k = 0 ... p, each lag summed in ascending i
// exactly as the plain double loop sums it, so the result is the same to the last bit. Every
// x[i] must be a float value held in a double: the product of two floats is exact in double,
// which is what lets the sums use fused multiply-adds without changing a bit. x must be
// followed by kAutocorrelationPadding zeros.
void Autocorrelation(const double* x, int n, int p, double* r);

} // namespace sonavix
