#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What an untiled directory after the first one is to a pyramid slide.
enum class AssociatedRole
{
    none,
    thumbnail,
    label,
    macro,
};

// What the sorting looks at, read from the directory by the caller.
struct UntiledDirectoryFacts
{
    bool firstUntiled = false; // the first untiled directory after the first directory
    std::optional<std::string_view> description; // nothing when there is no ImageDescription
    bool hasJpegTables = false;
    std::optional<int64_t> newSubfileType; // nothing when the tag is absent
};

// Sorting of associated pictures. The first untiled directory is the macro when its description
// mentions "macro"/"Macro", else the thumbnail when it has no description but JPEGTables, or an
// Aperio thumbnail description ("2220x2967 -> 574x768 - ..."). Any other one: NewSubfileType 9
// or a macro hint make the macro; NewSubfileType 1 or a "label"/"Label" hint the label.
// Pure function.
AssociatedRole classifyUntiledDirectory(const UntiledDirectoryFacts& facts);
