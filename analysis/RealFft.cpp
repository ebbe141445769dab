#include "analysis/RealFft.h"

#include "analysis/VantrelError.h"

#include <mutex>
#include <rfftw.h>
#include <string>

namespace sonavix {
namespace {

std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

RealFft::RealFft(int n) : plan_(nullptr), n_(n)
{
    if (n < 1)
        throw VantrelError::Programming("RealFft of " + std::to_string(n) + " points");
    std::lock_guard<std::mutex> hold(PlannerLock());
    plan_ = rfftw_create_plan(n, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
    if (!plan_)
        throw VantrelError("RealFft: Failed to acquire memory");
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> hold(PlannerLock());
    rfftw_destroy_plan(plan_);
}

void RealFft::Transform(double* in, double* out) const
{
    rfftw_one(plan_, in, out);
}

} // namespace sonavix
