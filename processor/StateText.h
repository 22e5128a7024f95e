#pragma once

#include <string_view>

/** The deepest element nesting a saved state may have: the root element is level 1. A state
    has two levels (PARAMETERS holding PARAM); this leaves room to spare. */
constexpr int maxStateLevels = 16;

/** The XML text of a saved state in the framework's binary form, where
    AudioProcessor::getXmlFromBinary finds it: after the magic number and the length field,
    ending at that length, at the end of the data or at a zero byte, whichever comes first.
    Empty when the data has no such text. The bytes are not checked in any way. */
[[nodiscard]] std::string_view xmlTextOfState (const void* data, int sizeInBytes) noexcept;

/** True when the bytes are a saved state's XML text of the plain shape this program writes,
    which the framework's XML parser reads without any error recovery, in time linear in the
    text and with its recursion bounded by maxStateLevels.

    Accepted, in one pass and without recursion:
    - well-formed UTF-8 throughout (no overlong forms, surrogates or code points beyond
      U+10FFFF) and no control characters other than tab, line feed and carriage return;
    - an optional XML declaration at the very start ("<?xml", white space, then only letters,
      digits, white space and the characters . _ : = - " ' up to "?>");
    - white space and comments ("<!--" up to the first "-->") before, between and after
      elements;
    - elements: "<", a name, attributes each preceded by white space and written as
      name="value" or name='value' (white space around "=" allowed), then "/>" or ">"; an
      element opened with ">" is closed by "</" and its own name, optional white space, ">";
      nesting no deeper than maxStateLevels;
    - names of ASCII letters, digits and _ : . - that start with a letter, "_" or ":";
    - in attribute values and text, "&" only as &amp; &quot; &apos; &lt; &gt;, &#N; with up to
      7 decimal digits or &#xH; with up to 6 hexadecimal digits, naming a character XML allows;
      no "<" in a value;
    - exactly one root element, and nothing but white space and comments after it.

    Everything else is refused: a DOCTYPE, CDATA, processing instructions other than the
    declaration, any other "<!" or "&", a text that ends inside a tag, value or comment, or
    a zero byte anywhere.
*/
[[nodiscard]] bool isPlainStateText (std::string_view utf8Text) noexcept;
