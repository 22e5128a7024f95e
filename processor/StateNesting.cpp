#include "StateNesting.h"

#include <cstring>

// Each step below moves through the text exactly as the matching part of juce::XmlDocument
// (JUCE 7.0.5) does, with the same character-pointer operations, so that both agree on where
// every element, quoted value, comment and entity begins and ends, even in broken text.
namespace
{
    using TextPointer = juce::String::CharPointerType;

    /** The characters the parser accepts in tag and attribute names. */
    bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';

        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    TextPointer endOfName (TextPointer p) noexcept
    {
        while (isNameCharacter (*p))
            ++p;

        return p;
    }

    //==============================================================================
    class NestingScan
    {
    public:
        NestingScan (TextPointer text, int maxLevelsToAllow) noexcept
            : input (text), maxLevels (maxLevelsToAllow)
        {
        }

        bool nestsTooDeeply()
        {
            if (input.isEmpty())
                return false;

            skipWhiteSpace();

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                const auto declarationEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

                if (declarationEnd.isEmpty())
                    return false;

                input = declarationEnd + 2;
                skipWhiteSpace();
            }

            if (! skipDocumentType())
                return false;

            const auto root = readElementStart (0);

            if (root != Element::withContent)
                return root == Element::refused;

            return contentNestsTooDeeply();
        }

    private:
        enum class Element { none, withoutContent, withContent, refused };
        enum class Reference { text, elements, refused };
        enum class TextBlock { ended, endsContent, expandsEntity, refused };

        /** Where the parser would recurse, this keeps a level count; the level is that of the
            element whose content is being read. */
        bool contentNestsTooDeeply()
        {
            int level = 1;
            bool inTextBlock = false;
            TextPointer textBlockStart (input);

            // An entity that expands to elements is parsed from its own text, in a loop that
            // reads element after element, then reading goes on after the reference.
            bool inEntity = false;
            int entityLevel = 0;
            TextPointer inputAfterEntity (input);
            bool outOfDataAfterEntity = false;

            for (;;)
            {
                bool contentEnds = false;

                if (inEntity && level == entityLevel)
                {
                    const auto element = readElementStart (level);

                    if (element == Element::refused)
                        return true;

                    if (element == Element::withContent)
                    {
                        ++level;
                    }
                    else if (element == Element::none)
                    {
                        input = inputAfterEntity;
                        outOfData = outOfDataAfterEntity;
                        inEntity = false;
                        inTextBlock = true;
                    }

                    continue;
                }

                if (inTextBlock)
                {
                    const auto block = readTextBlock();

                    if (block == TextBlock::refused)
                        return true;

                    inTextBlock = false;

                    // A text block that ends where it began would be read again and again:
                    // the parser skips a processing instruction in front of text, then steps
                    // back before it to read the text, and never gets past it.
                    if (block == TextBlock::ended && input == textBlockStart)
                        return true;

                    if (block == TextBlock::expandsEntity)
                    {
                        // The parser expands entities only from the document's own text: an
                        // entity's text holds no ';', so no reference in it can expand again.
                        if (inEntity)
                            return true;

                        inputAfterEntity = input;
                        outOfDataAfterEntity = outOfData;
                        input = entityText.getCharPointer();
                        outOfData = false;
                        inEntity = true;
                        entityLevel = level;
                        continue;
                    }

                    contentEnds = block == TextBlock::endsContent;
                }
                else
                {
                    const auto beforeWhiteSpace = input;
                    skipWhiteSpace();

                    if (outOfData)
                    {
                        contentEnds = true;
                    }
                    else if (*input == '<')
                    {
                        if (input[1] == '/')
                        {
                            const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                            if (closeTag >= 0)
                                input += closeTag + 1;

                            contentEnds = true;
                        }
                        else if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                        {
                            skipCData();
                        }
                        else
                        {
                            const auto element = readElementStart (level);

                            if (element == Element::refused)
                                return true;

                            if (element == Element::withContent)
                                ++level;

                            contentEnds = element == Element::none;
                        }
                    }
                    else
                    {
                        input = beforeWhiteSpace;
                        textBlockStart = input;
                        inTextBlock = true;
                    }
                }

                // Ending the root's content ends the document; the parser reads nothing after it.
                if (contentEnds && --level == 0)
                    return false;
            }
        }

        /** Reads a start tag with its attributes, if one follows; the new element sits one
            level below parentLevel. */
        Element readElementStart (int parentLevel)
        {
            skipWhiteSpace();

            if (outOfData || *input != '<')
                return Element::none;

            ++input;
            auto nameEnd = endOfName (input);

            if (nameEnd == input)
            {
                // White space, comments and processing instructions may stand between '<' and the name.
                skipWhiteSpace();
                nameEnd = endOfName (input);

                if (nameEnd == input)
                    return Element::none;
            }

            if (parentLevel >= maxLevels)
                return Element::refused;

            input = nameEnd;

            for (;;)
            {
                skipWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::withoutContent;
                }

                if (c == '>')
                {
                    ++input;
                    return Element::withContent;
                }

                if (! isNameCharacter (c))
                    return Element::withoutContent;

                input = endOfName (input);
                skipWhiteSpace();

                if (readNextChar() != '=')
                    return Element::withoutContent;

                skipWhiteSpace();

                if (*input != '"' && *input != '\'')
                    return Element::withoutContent;

                if (! skipQuotedValue())
                    return Element::refused;
            }
        }

        /** False when a reference in the value is refused. */
        bool skipQuotedValue()
        {
            const auto quote = readNextChar();

            while (! outOfData)
            {
                const auto c = readNextChar();

                if (c == quote)
                    break;

                --input;

                if (c == '&')
                {
                    if (readReference() == Reference::refused)
                        return false;

                    continue;
                }

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return true;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }

            return true;
        }

        /** Text between elements, up to the next '<' that is no comment. */
        TextBlock readTextBlock()
        {
            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;

                        if (! skipPast ("-->"))
                            return TextBlock::endsContent;

                        continue;
                    }

                    return TextBlock::ended;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return TextBlock::endsContent;
                }

                if (c == '&')
                {
                    const auto reference = readReference();

                    if (reference == Reference::refused)
                        return TextBlock::refused;

                    if (reference == Reference::elements)
                        return TextBlock::expandsEntity;

                    continue;
                }

                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;

                if (input.isEmpty())
                {
                    outOfData = true;
                    return TextBlock::endsContent;
                }
            }
        }

        /** An entity or character reference, at its '&'. When the parser would read it as
            elements, their text is left in entityText. */
        Reference readReference()
        {
            ++input;

            for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = static_cast<int> (std::strlen (name));

                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    input += length;
                    return Reference::text;
                }
            }

            if (*input == '#')
            {
                ++input;

                if (*input == 'x' || *input == 'X')
                {
                    ++input;

                    for (int numDigits = 0; input[0] != ';'; ++input)
                        if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numDigits > 8)
                            break;

                    // Here the parser steps over the end of the text and reads what lies beyond.
                    if (input.isEmpty())
                        return Reference::refused;

                    ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    for (int numDigits = 0;; ++input)
                    {
                        const auto c = input[0];

                        if (c == 0)
                            return Reference::text;

                        if (c == ';' || ++numDigits > 12)
                            break;
                    }

                    ++input;
                }

                return Reference::text;
            }

            const auto nameLength = input.indexOf ((juce::juce_wchar) ';');

            if (nameLength < 0)
            {
                outOfData = true;
                return Reference::text;
            }

            const auto nameStart = input;
            input += nameLength + 1;

            // With a DOCTYPE the parser expands the name from its declarations, and expands
            // references inside those again, with no limit.
            if (hasDocumentType)
                return Reference::refused;

            // Otherwise an unknown entity stands for its own name, read as elements when it
            // starts with '<' and has more to it.
            if (*nameStart != '<' || nameLength < 2)
                return Reference::text;

            entityText = juce::String (nameStart, static_cast<size_t> (nameLength));
            return Reference::elements;
        }

        /** False where the parser would give up on the document. */
        bool skipDocumentType()
        {
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) != 0)
                return true;

            input += 9;
            const auto start = input;

            for (int openBrackets = 1; openBrackets > 0;)
            {
                const auto c = readNextChar();

                if (outOfData)
                    return false;

                if (c == '<')
                    ++openBrackets;
                else if (c == '>')
                    --openBrackets;
            }

            // The parser keeps the text before the final '>'; only a blank one declares nothing.
            const auto end = input - 1;

            for (auto p = start; p < end && ! hasDocumentType; ++p)
                hasDocumentType = ! p.isWhitespace();

            return true;
        }

        void skipCData()
        {
            input += 9;

            for (;;)
            {
                const auto c = *input;

                if (c == 0)
                {
                    outOfData = true;
                    return;
                }

                if (c == ']' && input[1] == ']' && input[2] == '>')
                {
                    input += 3;
                    return;
                }

                ++input;
            }
        }

        /** White space, comments and processing instructions. */
        void skipWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    return;
                }

                if (*input != '<')
                    return;

                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (! skipPast ("-->"))
                        return;
                }
                else if (input[1] == '?')
                {
                    input += 2;

                    if (! skipPast ("?>"))
                        return;
                }
                else
                {
                    return;
                }
            }
        }

        /** Moves past the next occurrence of terminator (the end of a comment or processing
            instruction); without one, the data has run out. */
        bool skipPast (const char* terminator)
        {
            const auto offset = input.indexOf (juce::CharPointer_ASCII (terminator));

            if (offset < 0)
            {
                outOfData = true;
                return false;
            }

            input += offset + static_cast<int> (std::strlen (terminator));
            return true;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        TextPointer input;
        const int maxLevels;
        bool outOfData = false;
        bool hasDocumentType = false;
        juce::String entityText;
    };
}

//==============================================================================
bool xmlNestsDeeperThan (const juce::String& xmlText, int maxLevels)
{
    return NestingScan (xmlText.getCharPointer(), maxLevels).nestsTooDeeply();
}
