#pragma once

#include <cstddef>
#include <string_view>

// A saved state is one PARAMETERS element without attributes holding 209 PARAM elements with
// two attributes each, four different names of at most 10 characters and about 7.5 to 13 KB of
// text. The bounds below leave room to spare and keep every later step (the framework's parser,
// the names it adds to its process-wide pool, the reading of the entries) to milliseconds
// whatever a host hands over.

/** The deepest element nesting a saved state may have: the root element is level 1. A state
    has two levels (PARAMETERS holding PARAM). */
constexpr int maxStateLevels = 16;

/** The longest text of a state, in bytes: about five times what a state takes. */
constexpr std::size_t maxStateTextBytes = 64 * 1024;

/** The most elements a state may hold, the root included: a state has 210. */
constexpr int maxStateElements = 1024;

/** The most attributes one element may have: a PARAM has two. */
constexpr int maxStateAttributes = 8;

/** The longest element or attribute name, in characters: the longest a state has is 10. */
constexpr std::size_t maxStateNameLength = 64;

/** The most different element and attribute names a state may use, counted together and
    compared exactly: a state uses 4 (PARAMETERS, PARAM, id, value). The framework's parser
    keeps every name it meets in a process-wide pool, one sorted insertion per new name, and
    clears the pool at most every 30 s, so names beyond this would make every later restore
    slower; this bounds what one state adds. */
constexpr int maxStateNames = 32;

/** The XML text of a saved state in the framework's binary form, where
    AudioProcessor::getXmlFromBinary finds it: after the magic number and the length field,
    ending at that length, at the end of the data or at a zero byte, whichever comes first.
    Empty when the data has no such text. The bytes are not checked in any way. */
[[nodiscard]] std::string_view xmlTextOfState (const void* data, int sizeInBytes) noexcept;

/** True when the bytes are a saved state's XML text of the plain shape this program writes,
    which the framework's XML parser reads without any error recovery, in time linear in the
    text and with its recursion bounded by maxStateLevels.

    Accepted, in one pass and without recursion:
    - at most maxStateTextBytes bytes;
    - well-formed UTF-8 throughout (no overlong forms, surrogates or code points beyond
      U+10FFFF); of the control characters only tab, line feed and carriage return, so none
      of the rest of U+0000 to U+001F and none of U+007F to U+009F;
    - an optional XML declaration at the very start ("<?xml", white space, then only letters,
      digits, white space and the characters . _ = - " ' up to "?>");
    - white space and comments ("<!--" up to the first "-->") before, between and after
      elements;
    - elements: "<", a name, attributes each preceded by white space and written as
      name="value" or name='value' (white space around "=" allowed), then "/>" or ">"; an
      element opened with ">" is closed by "</" and its own name, optional white space, ">";
      nesting no deeper than maxStateLevels, at most maxStateElements elements in all, at
      most maxStateAttributes attributes on one element, each of another name, and at most
      maxStateNames different names of elements and attributes together;
    - inside an element, only white space, comments and elements: no text;
    - names of ASCII letters, digits and _ . - that start with a letter or "_", at most
      maxStateNameLength characters long. No ":", which the program never writes: the
      framework's conversion of XML to a value tree decodes a "base64:" attribute into binary
      data of a size the text gives. The restore reads the parsed elements itself and makes
      no such conversion; the rule keeps those names away from it all the same;
    - in attribute values, "&" only as &amp; &quot; &apos; &lt; &gt;, &#N; with up to
      7 decimal digits or &#xH; with up to 6 hexadecimal digits, naming a character accepted
      above; no "<" in a value;
    - exactly one root element, and nothing but white space and comments after it.

    Everything else is refused: a DOCTYPE, CDATA, processing instructions other than the
    declaration, any other "<!" or "&", a text that ends inside a tag, value or comment, or
    a zero byte anywhere.
*/
[[nodiscard]] bool isPlainStateText (std::string_view utf8Text) noexcept;
