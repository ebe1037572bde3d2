// Edits of many rows at once (swap, copy, vary) and the undo history.
//
// UNDO steps back through the edits of the current patch. The processor keeps
// the history itself: every 50 ms (and before an undo or redo) it compares the
// rows with the values the history already knows and records the difference.
// The surface marks where each of its gestures starts (beginUndoStep, from its
// own thread) with a copy of the sound at that instant, so the changes before
// and after the mark land in separate steps even inside one 50 ms tick.
// A load starts a fresh history: undoing a load's values would leave the sound
// of one patch under the name and reference of another.

#include "PluginProcessor.h"

#include <cmath>
#include <vector>

namespace
{
/** Float steps either side of the first guess that exactNorm tries. */
constexpr int kExactNormSteps = 8;
} // namespace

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

/** One undo step's share of rows, each with its value before and after. Its
    first perform does nothing: the change it records has already happened. */
struct SorvaneProcessor::RecordedEdit : juce::UndoableAction
{
    struct RowChange
    {
        int row;
        float before, after;
    };

    RecordedEdit (SorvaneProcessor& p, std::vector<RowChange> rowChanges, bool alreadyDone)
        : processor (p), changes (std::move (rowChanges)), skipNextPerform (alreadyDone)
    {
    }

    bool perform() override
    {
        if (! skipNextPerform)
            apply (true);
        skipNextPerform = false; // every later perform is a redo
        return true;
    }

    bool undo() override
    {
        apply (false);
        return true;
    }

    int getSizeInUnits() override { return (int) changes.size() + 1; }

    /** Consecutive flushes of one gesture become one action: first before, last after. */
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        auto* later = dynamic_cast<RecordedEdit*> (next);
        if (later == nullptr || &later->processor != &processor)
            return nullptr;
        std::array<int, sv::kNumParams> position;
        position.fill (-1);
        auto merged = changes;
        for (size_t i = 0; i < merged.size(); ++i)
            position[(size_t) merged[i].row] = (int) i;
        for (const auto& change : later->changes)
        {
            if (position[(size_t) change.row] >= 0)
                merged[(size_t) position[(size_t) change.row]].after = change.after;
            else
                merged.push_back (change);
        }
        return new RecordedEdit (processor, std::move (merged), false);
    }

    void apply (bool forward)
    {
        for (const auto& change : changes)
        {
            processor.setEditedValue (change.row, forward ? change.after : change.before);
            // The history already knows this value: the next flush must not record it again.
            processor.committed[(size_t) change.row] = processor.getValue (change.row);
        }
    }

    SorvaneProcessor& processor;
    std::vector<RowChange> changes;
    bool skipNextPerform;
};

sv::RowValues SorvaneProcessor::currentValues() const
{
    sv::RowValues values;
    for (int i = 0; i < sv::kNumParams; ++i)
        values[(size_t) i] = getValue (i);
    return values;
}

float SorvaneProcessor::exactNorm (int index, float value) const
{
    // On the geometric rows the way to 0..1 and back can drift by a float
    // step; an exchange or an undo must give back the very value it read, so
    // the neighbours of the first guess are tried as well. The parameter keeps
    // the value of a 0..1 setting, and the tree reads it back through 0..1 once more.
    const auto* param = params[(size_t) index];
    auto readsAs = [param] (float norm)
    { return param->convertFrom0to1 (param->convertTo0to1 (param->convertFrom0to1 (norm))); };
    float best = param->convertTo0to1 (value);
    float bestError = std::abs (readsAs (best) - value);
    float down = best, up = best;
    for (int step = 0; step < kExactNormSteps && bestError > 0.0f; ++step)
    {
        down = std::nextafter (down, 0.0f);
        up = std::nextafter (up, 1.0f);
        for (const float norm : { down, up })
        {
            const float error = std::abs (readsAs (norm) - value);
            if (error < bestError)
                best = norm, bestError = error;
        }
    }
    return best;
}

void SorvaneProcessor::setEditedValue (int index, float value)
{
    const float target = sanitisedValue (index, value);
    if (getValue (index) == target)
        return;
    auto* param = params[(size_t) index];
    param->beginChangeGesture();
    param->setValueNotifyingHost (exactNorm (index, target));
    param->endChangeGesture();
}

void SorvaneProcessor::beginUndoStep()
{
    // A seqlock read: the snapshot counts only when no load overlapped it.
    const auto epoch = historyEpoch.load (std::memory_order_acquire);
    UndoBoundary boundary;
    boundary.values = currentValues();
    std::atomic_thread_fence (std::memory_order_acquire);

    const std::lock_guard<std::mutex> lock (boundaryLock);
    if ((epoch & 1u) != 0 || historyEpoch.load (std::memory_order_relaxed) != epoch)
        return; // a load starts a fresh history anyway
    if (numPending == kMaxPendingBoundaries)
    {
        // Never wait for the message thread: the two oldest steps become one.
        firstPending = (firstPending + 1) % kMaxPendingBoundaries;
        --numPending;
    }
    boundary.serial = ++lastBoundarySerial;
    pendingBoundaries[(size_t) ((firstPending + numPending) % kMaxPendingBoundaries)] = boundary;
    ++numPending;
}

void SorvaneProcessor::recordChanges (const sv::RowValues& from, const sv::RowValues& to)
{
    std::vector<RecordedEdit::RowChange> changes;
    for (int i = 0; i < sv::kNumParams; ++i)
        if (i != sv::row::ro_speed && from[(size_t) i] != to[(size_t) i])
            changes.push_back ({ i, from[(size_t) i], to[(size_t) i] });
    if (! changes.empty())
        undoManager.perform (new RecordedEdit (*this, std::move (changes), true));
}

void SorvaneProcessor::flushUndoHistory()
{
    std::array<UndoBoundary, kMaxPendingBoundaries> taken;
    int count = 0;
    {
        const std::lock_guard<std::mutex> lock (boundaryLock);
        for (; count < numPending; ++count)
            taken[(size_t) count] = pendingBoundaries[(size_t) ((firstPending + count) % kMaxPendingBoundaries)];
        firstPending = numPending = 0;
    }

    const auto now = currentValues();
    for (int b = 0; b < count; ++b)
    {
        jassert (b == 0 || taken[(size_t) b].serial > taken[(size_t) b - 1].serial); // in the order taken
        auto& values = taken[(size_t) b].values;
        values[sv::row::ro_speed] = now[sv::row::ro_speed]; // the rotary speed is played, not edited
        recordChanges (committed, values);
        undoManager.beginNewTransaction();
        committed = values;
    }
    recordChanges (committed, now);
    committed = now;
}

void SorvaneProcessor::beginFreshHistory()
{
    historyEpoch.fetch_add (1); // odd: boundaries taken from now on are dropped
}

void SorvaneProcessor::finishFreshHistory()
{
    {
        const std::lock_guard<std::mutex> lock (boundaryLock);
        historyEpoch.fetch_add (1);
        firstPending = numPending = 0;
    }
    committed = currentValues();
    undoManager.clearUndoHistory();
}

void SorvaneProcessor::swapParts()
{
    beginUndoStep();
    for (int local = 0; local < sv::kPartParams; ++local)
    {
        const float upper = getValue (local), lower = getValue (sv::kPartParams + local);
        setEditedValue (local, lower);
        setEditedValue (sv::kPartParams + local, upper);
    }
}

void SorvaneProcessor::copyPart (int fromPart)
{
    beginUndoStep();
    const int from = juce::jlimit (0, 1, fromPart);
    const int to = 1 - from;
    for (int local = 0; local < sv::kPartParams; ++local)
        setEditedValue (to * sv::kPartParams + local, getValue (from * sv::kPartParams + local));
}

void SorvaneProcessor::vary (float amount, std::uint64_t seed)
{
    beginUndoStep();
    const auto before = currentValues();
    const auto after = sv::varied (before, amount, seed);
    for (int i = 0; i < sv::kNumParams; ++i)
        if (after[(size_t) i] != before[(size_t) i])
            setEditedValue (i, after[(size_t) i]);
}

void SorvaneProcessor::undo()
{
    flushUndoHistory();
    undoManager.undo();
}

void SorvaneProcessor::redo()
{
    flushUndoHistory();
    undoManager.redo();
}
