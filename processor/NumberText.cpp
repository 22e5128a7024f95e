#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace
{
    /** For a number that from_chars finds beyond a double's reach: whether it is too large
        rather than too near 0. The place of its first significant digit from the decimal point,
        plus its exponent, is then far above 0 or far below it. The exponent is read saturating,
        as it may not fit any integer. */
    bool isBeyondLargestDouble (std::string_view number)
    {
        const auto exponentStart = std::min (number.find_first_of ("eE"), number.size());
        const auto mantissa = number.substr (0, exponentStart);
        const auto point = static_cast<long long> (std::min (mantissa.find ('.'), mantissa.size()));
        const auto firstDigit = static_cast<long long> (mantissa.find_first_of ("123456789"));
        const auto place = firstDigit < point ? point - firstDigit : point + 1 - firstDigit;

        const auto exponentText = number.substr (std::min (exponentStart + 1, number.size()));
        long long exponent = 0;

        for (const auto c : exponentText)
            if (c >= '0' && c <= '9')
                exponent = std::min (exponent * 10 + (c - '0'), 1'000'000'000'000'000LL);

        return place + (exponentText.substr (0, 1) == "-" ? -exponent : exponent) > 0;
    }
}

double readNumber (const juce::String& text)
{
    std::string_view rest (text.getCharPointer().findEndOfWhitespace().getAddress());
    const bool negative = rest.substr (0, 1) == "-";

    if (negative || rest.substr (0, 1) == "+")
        rest.remove_prefix (1);

    // from_chars would take a minus after the sign as the number's own.
    if (rest.substr (0, 1) == "-")
        return 0.0;

    auto magnitude = 0.0;
    const auto [end, error] = std::from_chars (rest.data(), rest.data() + rest.size(), magnitude);

    if (error == std::errc::result_out_of_range)
        magnitude = isBeyondLargestDouble (rest.substr (0, static_cast<size_t> (end - rest.data())))
                        ? std::numeric_limits<double>::infinity()
                        : 0.0;
    else if (error != std::errc())
        magnitude = 0.0;

    return negative ? -magnitude : magnitude;
}

float limitToFloat (double number) noexcept
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (juce::jlimit (-largest, largest, number));
}
