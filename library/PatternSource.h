#pragma once

#include <string>
#include <string_view>

namespace sonavix {

// Anything whose fields can fill a file-name pattern (a song, a playlist, a device).
class PatternSource {
public:
    virtual ~PatternSource() = default;
    // The text of the field that the key names. found is false when the source has no value
    // for the key (an unknown key, or a field it lacks); the text is then empty.
    virtual std::u16string fieldText(std::string_view key, bool& found) const = 0;
};

} // namespace sonavix
