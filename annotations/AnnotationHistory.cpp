/*
 * Keeps undo and redo steps in one vector with a cursor: steps below `position` can be undone,
 * steps from it onward redone, and `saved` marks the cursor value of the last save.
 */
#include "AnnotationHistory.h"

#include <juce_core/juce_core.h>

void AnnotationHistory::record(std::function<void()> undoStep, std::function<void()> redoStep)
{
    if (replaying || !recording)
        return;
    // Drops every undone step, so a new change ends any chance to redo them.
    steps.resize(position);
    // The saved point lay among the steps just dropped: it can no longer be reached.
    if (saved && *saved > position)
        saved.reset();
    steps.push_back({std::move(undoStep), std::move(redoStep)});
    ++position;
}

bool AnnotationHistory::undo()
{
    if (!canUndo())
        return false;
    // While a step runs, `record` returns at once, so the step's own changes add no step.
    const juce::ScopedValueSetter<bool> guard(replaying, true);
    --position;
    steps[position].undo();
    return true;
}

bool AnnotationHistory::redo()
{
    if (!canRedo())
        return false;
    const juce::ScopedValueSetter<bool> guard(replaying, true);
    steps[position].redo();
    ++position;
    return true;
}

void AnnotationHistory::clear()
{
    steps.clear();
    position = 0;
    saved = 0;
}
