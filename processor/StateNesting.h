#pragma once

#include <juce_core/juce_core.h>

/** True when the framework's XML parser (juce::XmlDocument), reading this text, would nest
    elements deeper than maxLevels: the document's root element is level 1, its children
    level 2, and so on.

    The parser recurses once per level, so a crafted text can overflow any thread's stack.
    This check walks the text the way the parser does (declaration, comments, processing
    instructions, DOCTYPE, CDATA, quoted attribute values, self-closing elements, entities,
    and the parser's own recovery after errors), keeping the level in a counter instead of on
    the stack. It stops at the first element beyond the bound or where the root element ends,
    and needs the same little stack whatever the input.

    Text that the parser might never finish with counts as too deep as well, whatever its
    levels: an entity reference that the parser would expand from a DOCTYPE (those expansions
    may recurse without end), a processing instruction followed by text inside an element (the
    parser reads it again and again), and text that would make the parser read past its end.
*/
[[nodiscard]] bool xmlNestsDeeperThan (const juce::String& xmlText, int maxLevels);
