// The print's singular value decomposition, through JAMA.
//
// JAMA's iteration stops when every off-diagonal value is below 2^-52 of its neighbours, and
// has no limit of its own. In single precision that bound is only reached when the values
// converge quickly; for a matrix of lower rank (a steady tone, a song that stays the same)
// the float rounding keeps the small values far above it and the loop never ends. Every
// rotation and norm of the decomposition goes through hypot, so the hypot that JAMA sees here
// counts its calls and stops a decomposition that runs far beyond any converging one; the
// matrix is then decomposed in double precision, where the bound matches the arithmetic.
#include "analysis/PrintGeneration.h"
#include "analysis/VantrelError.h"

#include <cmath>
#include <string>

namespace sonavix {
namespace {

// Thrown by the counting hypot when a decomposition has used up its calls.
struct DecompositionStalled {};

// The calls the decomposition running on this thread may still make: JAMA's hypot calls
// carry no context, so each thread's decomposition keeps its budget with the thread.
long& HypotCallsLeft()
{
    thread_local long left = 0;
    return left;
}

void CountHypotCall()
{
    if (--HypotCallsLeft() < 0)
        throw DecompositionStalled();
}

} // namespace
} // namespace sonavix

// Declared before JAMA so that its unqualified hypot calls find these (the same functions
// the standard library would give each argument pair). Only this file includes JAMA.
namespace JAMA {
inline float hypot(float a, float b)
{
    sonavix::CountHypotCall();
    return std::hypot(a, b);
}
inline double hypot(double a, double b)
{
    sonavix::CountHypotCall();
    return std::hypot(a, b);
}
inline double hypot(float a, double b)
{
    return hypot(static_cast<double>(a), b);
}
inline double hypot(double a, float b)
{
    return hypot(a, static_cast<double>(b));
}
} // namespace JAMA

// g++ 12 takes the matrix headers' reference counting for a use after free once it inlines it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include <jama/jama_svd.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace sonavix {
namespace {

constexpr int kColumns = PrintResult::kBands;

// The column norms take at most rows x 40 calls, and a converging decomposition about 4500
// more for its sweeps (a few of up to 2 x 40 calls per singular value); this allows some 20
// times that.
long HypotBudget(int rows)
{
    return static_cast<long>(rows) * kColumns + 50L * kColumns * kColumns;
}

// Right singular vectors of a (columns in order of decreasing singular value), or false when
// the decomposition does not converge within the budget.
template <class Real>
bool RightSingularVectors(const std::vector<float>& values, int rows, TNT::Array2D<Real>& v)
{
    TNT::Array2D<Real> a(rows, kColumns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            a[r][c] = values[static_cast<size_t>(r) * kColumns + c];
    HypotCallsLeft() = HypotBudget(rows);
    try {
        JAMA::SVD<Real> svd(a);
        svd.getV(v);
    } catch (const DecompositionStalled&) {
        return false;
    }
    return true;
}

template <class Real> std::vector<double> FirstVectors(const TNT::Array2D<Real>& v)
{
    std::vector<double> out(static_cast<size_t>(PrintResult::kVectors) * kColumns);
    for (int k = 0; k < PrintResult::kVectors; ++k)
        for (int i = 0; i < kColumns; ++i)
            out[static_cast<size_t>(k) * kColumns + i] = v[i][k];
    return out;
}

} // namespace

std::vector<double> PrintVectors(const float* bands, int rows)
{
    if (rows < kColumns)
        throw VantrelError::Programming("PrintVectors needs at least 40 rows, not " +
                                        std::to_string(rows));
    const std::vector<float> values(bands, bands + static_cast<size_t>(rows) * kColumns);
    for (float value : values)
        if (!std::isfinite(value))
            throw VantrelError("Print spectrum holds a value that is not finite");

    TNT::Array2D<float> single;
    if (RightSingularVectors(values, rows, single))
        return FirstVectors(single);
    TNT::Array2D<double> twice;
    if (RightSingularVectors(values, rows, twice))
        return FirstVectors(twice);
    throw VantrelError("Print spectrum cannot be decomposed");
}

} // namespace sonavix
