#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds one JSON document as text, with two-space indentation. Keys and strings are escaped;
// bytes that are not valid UTF-8 (descriptions are 8-bit text of unknown encoding) are written
// as the Latin-1 characters of the same value. Numbers are locale-independent; a non-finite
// number becomes null. The caller keeps objects and arrays balanced.
class JsonWriter
{
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The key of the next value inside an object.
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    JsonWriter& value(int32_t number) { return value(int64_t {number}); }
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // A short array of numbers on one line, e.g. [2220, 2967].
    JsonWriter& numbers(const std::vector<double>& values);

    const std::string& text() const { return out; }

private:
    void beforeValue();
    void newline();

    std::string out;
    std::vector<bool> firstInScope; // per open object or array: nothing written yet
    bool afterKey = false;
};

// The text of a JSON string literal, quotes included.
std::string jsonQuote(std::string_view text);
