#include "analysis/AudioReader.h"

#include <cctype>
#include <cstring>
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

bool HasNameEnding(const std::string& name, const char* ending)
{
    const size_t n = std::strlen(ending);
    if (name.size() <= n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(ending[i])))
            return false;
    return true;
}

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
