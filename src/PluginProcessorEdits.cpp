// Edits of many rows at once (swap, copy, vary) and the undo history.

#include "PluginProcessor.h"

void SorvaneProcessor::setFocus (int part)
{
    const int wanted = part == 0 ? 0 : 1;
    if (focus.exchange (wanted) != wanted)
        ++patchGeneration;
}

int SorvaneProcessor::toggleFocus()
{
    const int now = focus.fetch_xor (1) ^ 1;
    ++patchGeneration;
    return now;
}

bool SorvaneProcessor::toggleSustainLatch()
{
    // Two threads may press at once (controller and editor): each press flips it once.
    bool was = engine.sustainLatch.load();
    while (! engine.sustainLatch.compare_exchange_weak (was, ! was))
    {
    }
    return ! was;
}

void SorvaneProcessor::beginUndoStep()
{
}

void SorvaneProcessor::swapParts()
{
}

void SorvaneProcessor::copyPart (int)
{
}

void SorvaneProcessor::vary (float, std::uint64_t)
{
}

void SorvaneProcessor::undo()
{
    undoManager.undo();
}

void SorvaneProcessor::redo()
{
    undoManager.redo();
}
