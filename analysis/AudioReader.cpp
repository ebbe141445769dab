#include "analysis/AudioReader.h"

#include <mutex>
#include <utility>

namespace sonavix {
namespace {

// The hooks the program registered, with the lock that keeps a registration and a copy apart.
struct HookRegistry {
    std::mutex lock;
    DecoderHooks hooks;
};

HookRegistry& Registry()
{
    static HookRegistry registry;
    return registry;
}

} // namespace

void RegisterDecoderHooks(DecoderHooks hooks)
{
    HookRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.hooks = std::move(hooks);
}

DecoderHooks RegisteredDecoderHooks()
{
    HookRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    return registry.hooks;
}

} // namespace sonavix
