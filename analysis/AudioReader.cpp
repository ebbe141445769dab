#include "analysis/AudioReader.h"

#include <mutex>
#include <utility>

namespace sonavix {
namespace {

std::mutex hooksLock;

DecoderHooks& Hooks()
{
    static DecoderHooks hooks;
    return hooks;
}

} // namespace

void RegisterDecoderHooks(DecoderHooks hooks)
{
    std::lock_guard<std::mutex> lock(hooksLock);
    Hooks() = std::move(hooks);
}

DecoderHooks RegisteredDecoderHooks()
{
    std::lock_guard<std::mutex> lock(hooksLock);
    return Hooks();
}

} // namespace sonavix
