#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <vector>

// Wrapping of a long slide description over the rows of the properties table. The text is cut
// into tokens (runs of word characters; runs of gaps: space, tab, vertical tab, form feed and
// "|"; and line ends, each CR or LF on its own, CR LF together), which are laid out left to
// right: a line ends after a line end, or before a word that would cross `wrapWidth`. Gaps and
// line ends stay at the end of their line; a word wider than the width keeps a line of its own.
// Pure.
namespace DescriptionWrap
{
enum class TokenKind
{
    word,
    gap,
    lineEnd
};

struct Token
{
    juce::String text;
    TokenKind kind = TokenKind::word;
};

std::vector<Token> tokenize(const juce::String& text);

// The lines of the text, each the concatenation of its tokens; `width` measures a token.
juce::StringArray wrap(const juce::String& text, int wrapWidth,
                       const std::function<int(const juce::String&)>& width);
} // namespace DescriptionWrap
