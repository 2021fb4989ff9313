#include "loaders/pyramid_directory_roles.h"

namespace
{
constexpr int64_t subfileReduced = 1;
constexpr int64_t subfileReducedMacro =
    9; // reduced-resolution and "macro" bit, as Aperio writes it

bool mentions(std::string_view text, std::string_view lowerWord, std::string_view capitalWord)
{
    return text.find(lowerWord) != std::string_view::npos ||
           text.find(capitalWord) != std::string_view::npos;
}

// Aperio repeats the level-0 description on its thumbnail after "<source size> -> <size> - ".
bool isAperioThumbnailDescription(std::string_view text)
{
    return text.find(" -> ") != std::string_view::npos;
}
} // namespace

AssociatedRole classifyUntiledDirectory(const UntiledDirectoryFacts& facts)
{
    const std::string_view text = facts.description.value_or(std::string_view {});
    const bool macroHint = mentions(text, "macro", "Macro");
    if (facts.firstUntiled)
    {
        if (macroHint)
            return AssociatedRole::macro;
        if (!facts.description && facts.hasJpegTables)
            return AssociatedRole::thumbnail;
        if (facts.description && isAperioThumbnailDescription(text))
            return AssociatedRole::thumbnail;
        // A slide without thumbnail has its label first; it gets the rule of later ones.
    }
    const bool labelHint = !macroHint && mentions(text, "label", "Label");
    const int64_t subfile = facts.newSubfileType.value_or(0);
    if (subfile == subfileReducedMacro || macroHint)
        return AssociatedRole::macro;
    if (subfile == subfileReduced || labelHint)
        return AssociatedRole::label;
    return AssociatedRole::none;
}
