#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// The undo history of one annotation set: each step knows how to take a change back and how to
// make it again. Recording a step drops the steps that were undone before it. The history also
// remembers where the file was last saved, so "unsaved" can follow undo and redo: back at that
// point nothing is unsaved. A change made outside the history (one it cannot take back) makes
// that point unreachable.
//
// Owned by the set; message thread only. Steps must not record while they run.
class AnnotationHistory
{
public:
    void record(std::function<void()> undoStep, std::function<void()> redoStep);
    bool undo();
    bool redo();
    bool canUndo() const { return position > 0; }
    bool canRedo() const { return position < steps.size(); }
    bool isReplaying() const { return replaying; }
    // Off while an operation makes a change that is part of a step it records itself.
    void setRecording(bool on) { recording = on; }

    void markSaved() { saved = position; }
    void forgetSaved() { saved.reset(); }
    bool atSaved() const { return saved == position; }
    // A new file: no steps, saved here.
    void clear();

private:
    struct Step
    {
        std::function<void()> undo;
        std::function<void()> redo;
    };
    std::vector<Step> steps;
    size_t position = 0;
    std::optional<size_t> saved = size_t {0};
    bool replaying = false;
    bool recording = true;
};
