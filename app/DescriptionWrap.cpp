/*
 * Splits a description into tokens by character class, then lays the tokens out greedily into
 * lines, measuring each with a width function the caller supplies.
 */
#include "DescriptionWrap.h"

namespace
{
using DescriptionWrap::TokenKind;

// CR and LF are tested before the 9 to 13 range, which contains them, so a line end is never taken
// for a gap.
TokenKind kindOf(juce::juce_wchar c)
{
    if (c == '\r' || c == '\n')
        return TokenKind::lineEnd;
    if ((c >= 9 && c <= 13) || c == ' ' || c == '|')
        return TokenKind::gap;
    return TokenKind::word;
}
} // namespace

std::vector<DescriptionWrap::Token> DescriptionWrap::tokenize(const juce::String& text)
{
    std::vector<Token> tokens;
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const juce::juce_wchar c = *p;
        const TokenKind kind = kindOf(c);
        Token token {juce::String::charToString(c), kind};
        ++p;
        // Line ends never merge into runs: "\n\n" gives two tokens and so two line breaks, while
        // CR followed by LF is joined into one token.
        if (kind == TokenKind::lineEnd)
        {
            if (c == '\r' && *p == '\n')
            {
                token.text << "\n";
                ++p;
            }
        }
        else
            while (!p.isEmpty() && kindOf(*p) == kind)
            {
                token.text << juce::String::charToString(*p);
                ++p;
            }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

juce::StringArray DescriptionWrap::wrap(const juce::String& text, int wrapWidth,
                                        const std::function<int(const juce::String&)>& width)
{
    const std::vector<Token> tokens = tokenize(text);
    juce::StringArray lines;
    juce::String line;
    int x = 0;
    // x is the width already taken on the current line before token i. For example, with wrapWidth
    // 10 and tokens "abc" (3), " " (1) and "defghij" (7), the test at the gap is 3 + 1 + 7 = 11 >
    // 10, so "abc " is emitted as its own line.
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        line << tokens[i].text;
        // The last token is never measured; it only closes the final line.
        if (i + 1 == tokens.size())
            break;
        const int w = width(tokens[i].text);
        const Token& next = tokens[i + 1];
        const bool nextBreakable = next.kind != TokenKind::word;
        if (tokens[i].kind == TokenKind::lineEnd ||
            (!nextBreakable && x + w + width(next.text) > wrapWidth))
        {
            lines.add(line);
            line = {};
            x = 0;
        }
        else
            x += w;
    }
    // Empty text still gives one empty line. A trailing line end stays on its own line and adds no
    // empty line after it.
    if (line.isNotEmpty() || lines.isEmpty())
        lines.add(line);
    return lines;
}
