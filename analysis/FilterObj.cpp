#include "analysis/FilterObj.h"

#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"

#include <string>

namespace sonavix {

void FilterObj::Bind(const SignalObj& signal, int16_t* output)
{
    signal_ = &signal;
    input_ = signal.Samples();
    count_ = signal.Frames();
    piOverRate_ = 3.141592653589793 / signal.Rate();
    output_ = output;
}

void FilterObj::RequireBound(const char* operation) const
{
    if (!signal_ || signal_->Rate() <= 0 || (count_ > 0 && (!input_ || !output_)))
        throw VantrelError::Programming(std::string(operation) + " without a bound signal");
}

} // namespace sonavix
