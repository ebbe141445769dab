#include "platform/TextFormat.h"

#include "platform/Text.h"

namespace sonavix::detail {

namespace {

constexpr size_t kMaxWidth = 999;

void appendPadded(std::u16string& out, std::u16string_view body, size_t width, bool leftAlign,
                  bool zeroPad)
{
    const size_t padding = body.size() < width ? width - body.size() : 0;
    if (leftAlign) {
        out.append(body);
        out.append(padding, u' ');
    } else if (zeroPad) {
        // Zeros go between the sign and the digits.
        size_t signLength = (!body.empty() && body[0] == u'-') ? 1 : 0;
        out.append(body.substr(0, signLength));
        out.append(padding, u'0');
        out.append(body.substr(signLength));
    } else {
        out.append(padding, u' ');
        out.append(body);
    }
}

std::u16string integerText(bool negative, unsigned long long magnitude)
{
    char16_t digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::u16string text;
    if (negative)
        text.push_back(u'-');
    while (n > 0)
        text.push_back(digits[--n]);
    return text;
}

} // namespace

std::u16string formatArgs(std::u16string_view format, const FormatArg* args, size_t count)
{
    std::u16string out;
    out.reserve(format.size() + 16 * count);
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < format.size() && format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        bool leftAlign = false;
        bool zeroPad = false;
        for (; i < format.size() && (format[i] == u'-' || format[i] == u'0'); ++i)
            (format[i] == u'-' ? leftAlign : zeroPad) = true;
        size_t width = 0;
        bool widthTooLarge = false;
        for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i) {
            width = width * 10 + (format[i] - u'0');
            if (width > kMaxWidth) {
                widthTooLarge = true;
                width = kMaxWidth;
            }
        }
        for (int l = 0; l < 2 && i < format.size() && format[i] == u'l'; ++l)
            ++i;
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const char16_t letter = format[i++];
        const std::u16string_view conversion = format.substr(start, i - start);
        const FormatArg* arg = next < count ? &args[next++] : nullptr;

        if (arg && !widthTooLarge && letter == u's' &&
            (arg->kind == FormatArg::Kind::Wide || arg->kind == FormatArg::Kind::Narrow)) {
            if (arg->kind == FormatArg::Kind::Wide)
                appendPadded(out, arg->wide, width, leftAlign, false);
            else
                appendPadded(out, utf8ToWide(arg->narrow), width, leftAlign, false);
        } else if (arg && !widthTooLarge && letter == u'd' &&
                   (arg->kind == FormatArg::Kind::Signed ||
                    arg->kind == FormatArg::Kind::Unsigned)) {
            const bool negative = arg->kind == FormatArg::Kind::Signed && arg->signedValue < 0;
            unsigned long long magnitude = arg->unsignedValue;
            if (arg->kind == FormatArg::Kind::Signed) {
                magnitude = negative ? 0ULL - static_cast<unsigned long long>(arg->signedValue)
                                     : static_cast<unsigned long long>(arg->signedValue);
            }
            appendPadded(out, integerText(negative, magnitude), width, leftAlign,
                         zeroPad && !leftAlign);
        } else {
            out.append(conversion);
        }
    }
    return out;
}

} // namespace sonavix::detail
