#pragma once

#include <QString>
#include <string>

namespace sonavix {

// Our wide text and Qt's, both UTF-16.
inline QString qText(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string wideText(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

} // namespace sonavix
