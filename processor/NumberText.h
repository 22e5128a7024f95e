#pragma once

#include <juce_core/juce_core.h>

/** Reads a number as String::getDoubleValue does, for any text: leading white space, a sign,
    then "nan", "inf" or digits with one point and an optional exponent, up to the first other
    character; text without a number reads as 0. The framework's reader overflows an int on
    exponents beyond its range; here numbers beyond a double's reach read as infinities or 0,
    by their magnitude. */
[[nodiscard]] double readNumber (const juce::String& text);

/** The float nearest a number that is not NaN: infinities and numbers beyond a float's range
    become the largest float of their sign, since converting them to float is undefined. */
[[nodiscard]] float limitToFloat (double number) noexcept;
