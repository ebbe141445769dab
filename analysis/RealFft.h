#pragma once

struct fftw_plan_struct;

namespace sonavix {

// A real-to-complex transform of n points with FFTW 2's rfftw, planned by estimate (measured
// plans differ from run to run, and so would the results). Output is in FFTW's half-complex
// order: r0, r1 ... r(n/2), i((n+1)/2 - 1) ... i1.
//
// FFTW 2 keeps planner data process-wide, so plans are made and destroyed under one lock;
// transforming with a plan is safe from any thread.
class RealFft {
public:
    explicit RealFft(int n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int Size() const { return n_; }
    // in and out hold n doubles each and must not overlap.
    void Transform(double* in, double* out) const;

private:
    fftw_plan_struct* plan_;
    int n_;
};

} // namespace sonavix
