/*
 * Decides whether a saved state's bytes have the plain XML shape this program writes, and finds
 * the XML text inside the framework's binary state form. isPlainStateText runs one PlainStateText
 * walk: an optional declaration, then the root's start tag, then a loop of white space, comments
 * and start or closing tags until the open-element count is back to zero, then trailing white
 * space and comments to the end. The walk keeps a read position, the open elements' names, an
 * element count and a pool of distinct names, all in fixed arrays, and refuses at the first step
 * that fails rather than recovering. xmlTextOfState only slices the bytes and checks none of them.
 */
#include "StateText.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace
{
    bool isWhiteSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    bool isLetter (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    bool isNameStart (char c) noexcept
    {
        return isLetter (c) || c == '_';
    }

    bool isNameCharacter (char c) noexcept
    {
        return isNameStart (c) || isDigit (c) || c == '.' || c == '-';
    }

    /** The characters XML allows in a document, but for the controls U+007F to U+009F. */
    bool isAcceptedCharacter (std::uint32_t c) noexcept
    {
        // Surrogates U+D800 to U+DFFF and U+FFFE, U+FFFF are left out too; zero is refused here,
        // which is how a zero byte fails inside values and comments.
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
    }

    // Returns -1 for anything that is not a digit of the chosen base, which ends the digit loop in
    // skipReference; hexadecimal accepts both letter cases.
    int digitValue (char c, bool hexadecimal) noexcept
    {
        if (isDigit (c))
            return c - '0';

        if (hexadecimal && c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        if (hexadecimal && c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        return -1;
    }

    //==============================================================================
    /** Walks the text once, front to back; the open elements' names and the different names
        met so far are kept in fixed arrays, so the walk needs the same little stack whatever
        the input. */
    class PlainStateText
    {
    public:
        // Holds a view only: the text must outlive the walker, and every stored name is a view
        // into it.
        explicit PlainStateText (std::string_view utf8Text) noexcept : text (utf8Text) {}

        bool isPlain() noexcept
        {
            // Checked first, so every later position and count stays within a text of at most
            // maxStateTextBytes.
            if (text.size() > maxStateTextBytes)
                return false;

            // The declaration is taken only when "<?xml" is followed by white space; any other
            // "<?" reaches readElementStart, whose name read fails on "?".
            if (startsWith ("<?xml") && text.size() > 5 && isWhiteSpace (text[5]) && ! skipDeclaration())
                return false;

            // The root must come first after white space and comments; "<root>" leaves level at 1
            // and "<root/>" leaves it at 0, which skips the loop.
            if (! skipWhiteSpaceAndComments() || ! readElementStart())
                return false;

            // Inside an element, as around the root, there is only white space, comments and
            // elements.
            while (level > 0)
            {
                if (! skipWhiteSpaceAndComments())
                    return false;

                // Text between tags fails here because readElementStart needs "<" and a name;
                // "<!DOCTYPE", "<![CDATA[" and the end of the text, where next() gives a zero,
                // fail the same way.
                if (! (startsWith ("</") ? readClosingTag() : readElementStart()))
                    return false;
            }

            // A second root element or any text after the root leaves atEnd false.
            return skipWhiteSpaceAndComments() && atEnd();
        }

    private:
        bool atEnd() const noexcept { return pos >= text.size(); }
        // A zero at the end makes every test on next() fail there without its own bounds check,
        // since zero is never white space, a name character, a quote or "<".
        char next() const noexcept { return atEnd() ? '\0' : text[pos]; }
        bool startsWith (std::string_view prefix) const noexcept
        {
            // The first test keeps the subtraction from wrapping should pos pass the end.
            return pos <= text.size() && text.size() - pos >= prefix.size() && text.compare (pos, prefix.size(), prefix) == 0;
        }

        /** Returns whether there was any. */
        bool skipWhiteSpace() noexcept
        {
            const auto start = pos;

            while (isWhiteSpace (next()))
                ++pos;

            return pos != start;
        }

        /** One character of a value or a comment: a well-formed UTF-8 sequence for an
            accepted character. */
        bool skipCharacter() noexcept
        {
            // The lead byte is read unguarded, so callers check atEnd first. A lone continuation
            // byte (0x80 to 0xBF) or a lead of 0xF8 and up matches no pattern below and is
            // refused.
            const auto lead = static_cast<std::uint8_t> (text[pos]);

            if (lead < 0x80)
            {
                pos += 1;
                return isAcceptedCharacter (lead);
            }

            size_t length;
            std::uint32_t c;
            std::uint32_t smallest; // anything below has a shorter form

            if ((lead & 0xe0) == 0xc0)      { length = 2; c = lead & 0x1fu; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { length = 3; c = lead & 0x0fu; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { length = 4; c = lead & 0x07u; smallest = 0x10000; }
            else                            return false;

            // A sequence cut off by the end of the text is refused before any continuation byte is
            // read.
            if (text.size() - pos < length)
                return false;

            for (size_t i = 1; i < length; ++i)
            {
                const auto byte = static_cast<std::uint8_t> (text[pos + i]);

                if ((byte & 0xc0) != 0x80)
                    return false;

                c = (c << 6) | (byte & 0x3fu);
            }

            pos += length;
            // Overlong forms and excluded code points fail: C0 80 decodes to 0, below 0x80; ED A0
            // 80 decodes to U+D800, a surrogate; F4 90 80 80 gives 0x110000, beyond the range.
            return c >= smallest && isAcceptedCharacter (c);
        }

        /** "<?xml", white space, and plain pseudo-attributes up to "?>". */
        bool skipDeclaration() noexcept
        {
            // Sets pos just past "<?xml", so it is only valid at the text's start; running off the
            // end reads a zero, which the character test refuses.
            for (pos = 5; ! startsWith ("?>"); ++pos)
            {
                const auto c = next();

                if (! (isNameCharacter (c) || isWhiteSpace (c) || c == '=' || c == '"' || c == '\''))
                    return false;
            }

            pos += 2;
            return true;
        }

        bool skipComment() noexcept
        {
            // Skips "<!--" and stops at the first "-->", so "--" inside a comment passes; every
            // character between must pass skipCharacter.
            for (pos += 4; ! startsWith ("-->");)
                if (atEnd() || ! skipCharacter())
                    return false;

            pos += 3;
            return true;
        }

        bool skipWhiteSpaceAndComments() noexcept
        {
            for (;;)
            {
                skipWhiteSpace();

                if (! startsWith ("<!--"))
                    return true;

                if (! skipComment())
                    return false;
            }
        }

        /** Empty when there is no name here or it is too long. */
        std::string_view readName() noexcept
        {
            const auto start = pos;

            if (isNameStart (next()))
                while (isNameCharacter (next()))
                    ++pos;

            // A name over maxStateNameLength gives empty, which every caller treats as failure, so
            // the moved pos never matters.
            if (pos - start > maxStateNameLength)
                return {};

            return text.substr (start, pos - start);
        }

        /** One of the five named escapes, or a reference to an accepted character. */
        bool skipReference() noexcept
        {
            for (const std::string_view named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            {
                if (startsWith (named))
                {
                    pos += named.size();
                    return true;
                }
            }

            if (! startsWith ("&#"))
                return false;

            pos += 2;
            // Only a lowercase "x" starts hexadecimal digits; "&#X41;" meets "X" as no digit and
            // is refused.
            const bool hexadecimal = next() == 'x';
            pos += hexadecimal ? 1 : 0;

            const int maxDigits = hexadecimal ? 6 : 7;
            std::uint32_t c = 0;
            int digits = 0;

            // Up to maxDigits + 1 digits are read so that a longer run is seen and refused below;
            // 8 decimal digits stay below 10^8 and 7 hexadecimal below 2^28, so c cannot overflow.
            // Leading zeros count: "&#x0000041;" has 7 digits and fails.
            for (int digit; digits <= maxDigits && (digit = digitValue (next(), hexadecimal)) >= 0; ++digits, ++pos)
                c = c * (hexadecimal ? 16u : 10u) + static_cast<std::uint32_t> (digit);

            if (digits == 0 || digits > maxDigits || next() != ';')
                return false;

            ++pos;
            // "&#65;" gives 65 and passes; "&#0;" and "&#x7F;" are refused.
            return isAcceptedCharacter (c);
        }

        bool skipQuotedValue() noexcept
        {
            const auto quote = next();

            if (quote != '"' && quote != '\'')
                return false;

            for (++pos; next() != quote;)
            {
                // Ends only at the same quote, so the other quote may appear inside; "<", the end
                // of the text, or a bad reference or character refuses.
                const bool isFine = ! atEnd() && next() != '<'
                                 && (next() == '&' ? skipReference() : skipCharacter());

                if (! isFine)
                    return false;
            }

            ++pos;
            return true;
        }

        /** An element's start tag; one that has content is entered. */
        bool readElementStart() noexcept
        {
            if (next() != '<')
                return false;

            ++pos;
            const auto name = readName();

            // The level bound is tested before knowing whether the tag self-closes, so no element
            // at all may open below maxStateLevels open ones; the pre-increment refuses the
            // element after maxStateElements.
            if (name.empty() || level >= maxStateLevels || ++elements > maxStateElements || ! isKnownOrNewName (name))
                return false;

            // This element's attribute names so far, to refuse a repeat; each also counts in the
            // shared name pool.
            std::array<std::string_view, maxStateAttributes> attributeNames;

            for (size_t attributes = 0;; ++attributes)
            {
                const bool spaced = skipWhiteSpace();

                if (startsWith ("/>"))
                {
                    pos += 2;
                    return true;
                }

                if (next() == '>')
                {
                    ++pos;
                    // Only elements opened with ">" are pushed, so openNames[level - 1] is always
                    // the innermost open element's name.
                    openNames[static_cast<size_t> (level++)] = name;
                    return true;
                }

                // Each attribute must follow white space, so "<a b='1'c='2'>" fails; an attribute
                // beyond maxStateAttributes fails here before its name is read.
                if (! spaced || attributes == attributeNames.size())
                    return false;

                const auto attributeName = readName();
                const auto namesBefore = attributeNames.begin() + static_cast<std::ptrdiff_t> (attributes);

                if (attributeName.empty() || std::find (attributeNames.begin(), namesBefore, attributeName) != namesBefore
                    || ! isKnownOrNewName (attributeName))
                    return false;

                attributeNames[attributes] = attributeName;

                skipWhiteSpace();

                if (next() != '=')
                    return false;

                ++pos;
                skipWhiteSpace();

                if (! skipQuotedValue())
                    return false;
            }
        }

        /** False when the name is new and the state already uses maxStateNames others. */
        bool isKnownOrNewName (std::string_view name) noexcept
        {
            // A repeated name takes no new slot, so a name used by many elements or attributes
            // counts once.
            const auto known = names.begin() + static_cast<std::ptrdiff_t> (numNames);

            if (std::find (names.begin(), known, name) != known)
                return true;

            if (numNames == names.size())
                return false;

            names[numNames++] = name;
            return true;
        }

        /** The closing tag of the innermost open element, which is left. */
        bool readClosingTag() noexcept
        {
            pos += 2;

            // Only called from isPlain's loop with level above zero, so the index is in range; a
            // closing tag of any other name fails.
            if (readName() != openNames[static_cast<size_t> (level - 1)])
                return false;

            skipWhiteSpace();

            if (next() != '>')
                return false;

            ++pos;
            --level;
            return true;
        }

        const std::string_view text;
        size_t pos = 0;
        std::array<std::string_view, maxStateLevels> openNames;
        int level = 0;
        int elements = 0;
        std::array<std::string_view, maxStateNames> names;
        size_t numNames = 0;
    };
}

bool isPlainStateText (std::string_view utf8Text) noexcept
{
    // A fresh walker per call, so nothing carries over between texts.
    return PlainStateText (utf8Text).isPlain();
}

std::string_view xmlTextOfState (const void* data, int sizeInBytes) noexcept
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // More than 8 bytes are needed: 4 for the magic number, 4 for the length and at least one of
    // text.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    // A length field that reads as zero or negative gives empty.
    if (textLength <= 0)
        return {};

    // The text ends at the length or the data's end, whichever comes first: 100 bytes with a
    // length of 200 give 92. It then stops before the first zero byte; with none, find gives npos
    // and substr keeps all.
    const std::string_view text (static_cast<const char*> (data) + 8, static_cast<size_t> (juce::jmin (sizeInBytes - 8, textLength)));
    return text.substr (0, text.find ('\0'));
}
