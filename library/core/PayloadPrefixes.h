#pragma once

#include <string_view>

namespace sonavix {

// The texts that open the two blocks a song file's tags carry for us: the analysis payload
// (server identifier, analysis values, profile) and the print payload. Stored without a
// terminator; some tag formats put one zero byte between the prefix and the encoded data.
inline constexpr std::string_view kAnalysisPayloadPrefix = "Sonavix Data";
inline constexpr std::string_view kPrintPayloadPrefix = "Sonavix Fingerprint";

} // namespace sonavix
