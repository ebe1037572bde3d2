/*
 * Reads a leading number from a juce::String without any counter that can overflow. Both readers
 * convert to UTF-8, skip blanks and one sign with skipBlanksAndSign, and apply the sign to the
 * magnitude at the end. parseNumber hands the digits to std::from_chars. When that result is out
 * of range, it calls overflows to choose between infinity and zero. parseInteger accumulates the
 * digits itself in 64 bits.
 */
#include "model/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace sv
{

namespace
{
    /** Skips blanks, then an optional sign; returns the position after them and whether the sign was minus. */
    const char* skipBlanksAndSign (const char* p, const char* end, bool& negative) noexcept
    {
        // Only space, tab, CR and LF count as blanks; any other character ends the skip.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        negative = false;
        if (p < end && (*p == '+' || *p == '-'))
        {
            negative = *p == '-';
            ++p;
        }
        return p;
    }

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** For a number too large or too small for a double: which one it is,
        from the count of whole digits and the exponent. */
    bool overflows (const char* p, const char* end) noexcept
    {
        long long magnitude = 0; // decimal position of the leading non-zero digit
        bool seenNonZero = false;
        bool afterPoint = false;
        long long leadingFractionZeros = 0;
        for (; p < end; ++p)
        {
            if (*p == '.')
            {
                afterPoint = true;
                continue;
            }
            if (! isDigit (*p))
                break;
            if (! afterPoint)
            {
                if (*p != '0' || seenNonZero)
                {
                    seenNonZero = true;
                    // Capping the counters at 2^40 keeps them bounded for any digit count while
                    // staying far beyond the exponent range of a double.
                    if (magnitude < (1LL << 40))
                        ++magnitude;
                }
            }
            else if (! seenNonZero)
            {
                if (*p == '0')
                    ++leadingFractionZeros;
                else
                    seenNonZero = true;
            }
        }
        if (! afterPoint || magnitude == 0)
            magnitude -= leadingFractionZeros;

        long long exponent = 0;
        if (p < end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            bool negativeExponent = false;
            if (p < end && (*p == '+' || *p == '-'))
                negativeExponent = *p++ == '-';
            for (; p < end && isDigit (*p); ++p)
                if (exponent < (1LL << 40))
                    exponent = exponent * 10 + (*p - '0');
            if (negativeExponent)
                exponent = -exponent;
        }
        // The sum is the decimal order of the number: "1e400" gives 1 + 400 > 0 and so infinity,
        // while "1e-400" gives 1 - 400 and so zero.
        return magnitude + exponent > 0;
    }
} // namespace

double parseNumber (const juce::String& text) noexcept
{
    const std::string utf8 = text.toStdString();
    const char* const end = utf8.data() + utf8.size();
    bool negative = false;
    const char* p = skipBlanksAndSign (utf8.data(), end, negative);

    double value = 0.0;
    // A second sign is refused here because from_chars itself accepts a leading minus, so "--5"
    // would otherwise read as 5.
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0; // two signs: no number
    const auto [stop, error] = std::from_chars (p, end, value, std::chars_format::general);
    // from_chars leaves value untouched on failure, so each error case sets it explicitly.
    if (error == std::errc::result_out_of_range)
        value = overflows (p, end) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        value = 0.0;
    juce::ignoreUnused (stop);
    return negative ? -value : value;
}

int parseInteger (const juce::String& text) noexcept
{
    const std::string utf8 = text.toStdString();
    const char* const end = utf8.data() + utf8.size();
    bool negative = false;
    const char* p = skipBlanksAndSign (utf8.data(), end, negative);

    // Accumulated in 64 bits and held at the limit, so no digit count can overflow.
    constexpr long long kLimit = (long long) std::numeric_limits<int>::max() + 1;
    long long magnitude = 0;
    // kLimit is one past INT_MAX, so "-2147483648" reaches exactly INT_MIN. A longer "99999999999"
    // holds at kLimit, and the clamp below turns it into INT_MAX. Reading stops at the first
    // non-digit, so "12.7" gives 12 and empty text gives 0.
    for (; p < end && isDigit (*p); ++p)
        magnitude = std::min (kLimit, magnitude * 10 + (*p - '0'));

    const long long value = negative ? -magnitude : magnitude;
    return (int) std::clamp (value, (long long) std::numeric_limits<int>::min(),
                             (long long) std::numeric_limits<int>::max());
}

} // namespace sv
