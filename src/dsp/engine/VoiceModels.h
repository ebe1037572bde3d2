#pragma once

// The interface every engine model implements inside Voice. Voice.cpp keeps
// the one table (indexed by EngineType) that maps an engine to its model; a
// model is a handful of free functions in its own file.

#include "dsp/engine/Voice.h"

namespace sv::dsp
{

struct VoiceModel
{
    /** After the common start: sets up the model's state for the note. */
    void (*start) (Voice&, const Snapshot&, const VoiceContext&, bool firstKey);

    /** Note-off: damper, release fade, key-off burst (released is already set). */
    void (*release) (Voice&, const Snapshot&);

    /** The voice's frequency was just recomputed (part bend moved): retune the oscillators. */
    void (*retune) (Voice&, const Snapshot&);

    /** Per-run control work, then n samples through Voice::runSamples. Returns the run's peak. */
    float (*render) (Voice&, float* out, int n, const Snapshot&, const VoiceContext&);

    /** True while something audible is still due that the level cannot show
        (e.g. a pending thump or an envelope still above its floor); blocks the silence rule. */
    bool (*pending) (const Voice&);

    /** Held notes that sound until released (organ, string machine): the silence rule waits for the release. */
    bool sustainsWhileHeld;
};

/** Shared by the partial-bank models: retune every partial to the new frequency. */
void retunePartialBank (Voice&, const Snapshot&);

/** The note-off of the two electric pianos (TINE, REED): the felt damper
    shortens every mode to damperSeconds + damperRange x damper^2 (scaled by
    the release control), and the key coming up gives a short low thump; the
    voice then ends by the silence rule. */
struct PianoRelease
{
    int damperRow, keyOffRow;         // the engine's damper and key-off controls
    float damperSeconds, damperRange; // 60 dB decay time of a damped mode
    float keyOffSeconds;              // length of the key-off burst
    float keyOffLevel;                // its level at full key-off and velocity
    float keyOffHighestHz;            // its band-pass centre, at most 0.47 x rate
};

void releasePiano (Voice&, const Snapshot&, const PianoRelease&);

/** Nothing pending beyond the common bursts and attack. */
bool nothingPending (const Voice&);

} // namespace sv::dsp
