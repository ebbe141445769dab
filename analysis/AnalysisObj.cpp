#include "analysis/AnalysisObj.h"

#include <utility>

namespace sonavix {

AnalysisObj::AnalysisObj(std::string name) : inputName(std::move(name)) {}

AnalysisObj::~AnalysisObj() = default;

void AnalysisObj::PrepareStereo(int targetRate, double threshold)
{
    signal.MixToMono();
    PrepareSignal(targetRate, threshold);
}

void AnalysisObj::PrepareSignal(int targetRate, double threshold)
{
    signal.TrimSilence(threshold, threshold);
    signal.RemoveDC();
    if (targetRate != signal.Rate())
        signal.ChangeRate(targetRate);
    signal.Normalize();
}

} // namespace sonavix
