#pragma once

#include <cstddef>
#include <vector>

namespace sonavix {

class SignalObj;

// Base of the engine's analysers (spectrum, envelope, LPC, peak tracker): each reads the
// attached signal and keeps its result as a matrix of 32-bit floats, one row per frame,
// row-major (value (r, c) at r x width + c).
//
// Column i of a spectral matrix lies at i x rate / (2 x width) Hz (BinHz); a frequency is
// turned into a column by truncating f / BinHz toward zero (ColumnOf). Prints and analysis
// values depend on this rule.
class FeatureObj {
public:
    FeatureObj() = default;
    virtual ~FeatureObj() = default;
    FeatureObj(const FeatureObj&) = delete;
    FeatureObj& operator=(const FeatureObj&) = delete;

    // Stores the signal (not owned; it must outlive the analyser) and copies its rate.
    virtual void Attach(const SignalObj& signal);
    virtual void SetWidth(int width);

    // Sets width, rows and count = width x rows and allocates a new matrix (zeroed). Throws
    // VantrelError when the memory cannot be had.
    void Allocate(int width, int rows);
    // Row r of the matrix; no bound check.
    float* Row(int r) { return values_.data() + static_cast<size_t>(r) * width_; }
    const float* Row(int r) const { return values_.data() + static_cast<size_t>(r) * width_; }
    // values[i] -= other.values[i] for i below the smaller count.
    void Subtract(const FeatureObj& other);
    // values[i] = other.values[i] for i below the smaller count.
    void CopyFrom(const FeatureObj& other);

    // The hop between frames in samples; fails with "SetStep:programming error:Rate" before a
    // signal is attached and "SetStep:programming error:Step" for a step below 1, keeping the
    // old step either way.
    void SetStep(int step);
    int Step() const { return step_; }
    // step x 1000 / rate.
    double HopMs() const { return hopMs_; }
    // The value at row trunc(ms / HopMs()) and the given column; 0 outside the matrix.
    float ValueAt(double ms, int column) const;

    // rate / (2 x width): the spacing of the columns in Hz.
    double BinHz() const;
    // The column of frequency hz, truncated toward zero (not limited to the matrix).
    int ColumnOf(double hz) const;

    float* Values() { return values_.data(); }
    const float* Values() const { return values_.data(); }
    int Count() const { return count_; }
    int Rows() const { return rows_; }
    int Width() const { return width_; }
    int Rate() const { return rate_; }
    const SignalObj* Signal() const { return signal_; }

protected:
    // Drops the matrix: no values, no rows (the width stays).
    void DropMatrix();
    // Columns lo ... hi of hz range [loHz, hiHz], limited to the matrix's columns.
    void ColumnRange(double loHz, double hiHz, int& lo, int& hi) const;

    std::vector<float> values_;
    int count_ = 0;
    int rows_ = 0;
    int rate_ = 0;
    int width_ = 0;
    const SignalObj* signal_ = nullptr;
    std::vector<double> work_; // the analyser's auxiliary array (the window in SpectrumObj)
    int step_ = 0;
    double hopMs_ = 0.0;
};

} // namespace sonavix
