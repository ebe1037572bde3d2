#pragma once

// The 112 factory patches, built in code once when the patch library is
// constructed: 16 in each of the seven factory categories, in a fixed order
// that is also the browser order, the order stepped through and the host
// program numbers (program n is the n-th patch built).
//
// Each patch is written as one chain of builder calls: `R` starts from a
// fresh patch and offers one operation per engine or effect block; anything
// else is set row by row. Every stored value goes through the storing rule
// (non-finite -> default, clamp to the row's range, round non-continuous rows).

#include <vector>

#include "model/Choices.h" // engines, keyboard modes and mallet materials
#include "model/Patch.h"

namespace sv
{

/** Appends the 112 factory patches to `factory`, in program order. */
void buildFactoryPatches (std::vector<Patch>& factory);

namespace factory
{
    constexpr int kUpper = 0;
    constexpr int kLower = 1;

    // Option indices of the choice rows, named for the patch lists.
    enum : int { kSpring = 0, kPlate, kHall };                                      // reverb type
    enum : int { kMono = 0, kPingPong, kWide };                                     // echo mode
    enum : int { kTube = 0, kSuitcase, kTwin, kGrit };                              // amp type
    enum : int { kStages4 = 0, kStages6, kStages8, kStages12 };                     // phaser stages
    enum : int { kChorus = 0, kEnsemble, kDimension };                              // chorus type
    enum : int { kSlow = 0, kFast, kBrake };                                        // rotary speed
    enum : int { kNeck = 0, kBridge, kBoth, kOutOfPhase };                          // clav pickups
    enum : int { kVibOff = 0, kV1, kV2, kV3, kC1, kC2, kC3 };                       // organ vibrato/chorus
    enum : int { kPercOff = 0, kPerc2nd, kPerc3rd };                                // organ percussion
    enum : int { kPercFast = 0, kPercSlow };                                        // percussion decay
    enum : int { kPercSoft = 0, kPercNormal };                                      // percussion volume
    enum : int { kSine = 0, kTriangle, kSquare };                                   // tremolo shape

    class R
    {
    public:
        R (const juce::String& name, int category);

        // Engine blocks; part is kUpper or kLower.
        R& tine (int part, float bell, float bark, float pickup, float hammer, float decay);
        R& reed (int part, float bite, float buzz, float body, float attack, float decay);
        /** registration: nine digits '0'..'8', one per drawbar in footage order (16' ... 1'). */
        R& organ (int part, const char* registration, int percussion, int percussionDecay, int percussionVolume,
                  float click, int vibrato);
        R& mallet (int part, int material, float hardness, float decay, float motorDepth, float motorRate);
        R& clav (int part, int pickup, float brightness, float mute, float wah, float decay);
        R& strings (int part, float violin, float cello, float brightness, float swell, float fade, float ensemble);

        // Global effect blocks (each also switches its effect on).
        R& reverb (int type, float decay, float mix, float tone, float predelay);
        R& phaser (float rate, float depth, float mix, float feedback, int stages);
        R& echo (float time, float feedback, float mix, int mode, float wow, float tone);

        // Single settings, row by row.
        R& set (const char* id, float value);
        R& set (int part, int localRow, float value);

        // Shorthands for settings many patches share; each only sets rows.
        R& trem (int part, float rate, float depth, float stereo = 1.0f, int shape = 0); // tremolo on
        R& chorus (int type, float rate, float depth, float mix);                        // chorus on
        R& amp (int type, float drive);                                                  // amp on
        R& rotary (int speed, float drive);                                              // rotary on
        R& level (int part, float decibels);
        R& layer();              // keyboard mode LAYER
        R& split();              // keyboard mode SPLIT at the default split point
        R& split (int note);     // keyboard mode SPLIT at note

        const Patch& patch() const { return p; }

    private:
        Patch p;
    };

    // The categories, one builder list each, in program order (FactoryPianos.cpp,
    // FactoryOrgansLayers.cpp, FactoryClavsMallets.cpp, FactoryAmbient.cpp).
    void addKeyLargo (std::vector<Patch>& list);   // 0: tine pianos
    void addIslamorada (std::vector<Patch>& list); // 1: reed pianos
    void addMarathon (std::vector<Patch>& list);   // 2: drawbar organs
    void addSevenMile (std::vector<Patch>& list);  // 3: layers and splits
    void addBigPine (std::vector<Patch>& list);    // 4: clav and funk
    void addKeyWest (std::vector<Patch>& list);    // 5: mallets and steel pan
    void addDryTortugas (std::vector<Patch>& list); // 6: strings and echoes
} // namespace factory

} // namespace sv
