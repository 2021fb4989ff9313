/*
 * Splits a command line with a three-state scanner: plain collects an unquoted name, quoted
 * collects up to the closing quote, and between skips blanks. emit adds the token only when it is
 * non-empty, so runs of blanks and empty quotes give no name. escaped records that the previous
 * character was a backslash, which makes a following quote literal.
 */
#include "CommandLineSplitter.h"

juce::StringArray splitCommandLine(const juce::String& commandLine)
{
    enum class State
    {
        plain,
        quoted,
        between
    };

    juce::StringArray names;
    juce::String token;
    bool escaped = false;
    State state = State::plain;

    const auto emit = [&]
    {
        if (token.isNotEmpty())
            names.add(token);
        token.clear();
    };

    for (auto p = commandLine.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        const bool blank = c == ' ' || c == '\t';
        switch (state)
        {
        case State::plain:
            if (blank)
            {
                emit();
                escaped = false;
                state = State::between;
            }
            else if (c == '"')
            {
                if (escaped)
                {
                    token += c;
                    escaped = false;
                }
                else
                    state = State::quoted;
            }
            else if (c == '\\')
            {
                if (!escaped)
                {
                    token += c;
                    escaped = true;
                }
            }
            else
            {
                token += c;
                escaped = false;
            }
            break;

        case State::quoted:
            if (c == '"')
            {
                if (escaped)
                {
                    token += c;
                    escaped = false;
                }
                else
                {
                    // The closing quote ends the name at once. Example: "x y"z gives two names, x
                    // y and z.
                    emit();
                    state = State::plain;
                }
            }
            else if (c == '\\')
            {
                // Inside quotes, two backslashes in a row give one backslash in the name.
                if (escaped)
                    escaped = false;
                else
                {
                    token += c;
                    escaped = true;
                }
            }
            else
            {
                token += c;
                escaped = false;
            }
            break;

        case State::between:
            if (blank)
                break;
            // A quote here opens a quoted name. A backslash starts a plain name and sets escaped,
            // so a quote right after it is kept in the name.
            if (c == '"')
                state = State::quoted;
            else if (c == '\\')
            {
                escaped = true;
                token += c;
                state = State::plain;
            }
            else
            {
                token += c;
                state = State::plain;
            }
            break;
        }
    }
    emit();
    return names;
}
