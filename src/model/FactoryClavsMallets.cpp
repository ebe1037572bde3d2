// Factory patches, categories 4 and 5: clav and funk, mallets and steel pan.
//
// Argument order of the blocks (see FactoryPatches.h):
//   clav   (part, pickup, brightness, mute, wah, decay)
//   reed   (part, bite, buzz, body, attack, decay)
//   mallet (part, material, hardness, decay, motor depth, motor rate Hz)
//   organ  (part, "drawbars 16' to 1'", percussion, perc decay, perc volume, click, vibrato)
//   reverb (type, decay s, mix, tone, predelay s)     echo (time s, feedback, mix, mode, wow, tone)
//   phaser (rate Hz, depth, mix, feedback, stages)    chorus (type, rate Hz, depth, mix)
//   amp (type, drive)   rotary (speed, drive)

#include "model/FactoryPatches.h"

namespace sv::factory
{

// Appends sixteen category-4 patches after whatever list already holds, in the order written; each
// R chain becomes a Patch through patch().
void addBigPine (std::vector<Patch>& list)
{
    // The builder is taken by const reference, so each temporary R chain below can be passed
    // straight in; only its patch() result is stored.
    auto add = [&list] (const R& r) { list.push_back (r.patch()); };
    constexpr int c = 4;

    // Both pickups with no mute and no wah, decay 0.5 and no level call, on a short spring reverb.
    add (R ("Big Pine", c).clav (kUpper, kBoth, 0.65, 0.0, 0.0, 0.5)
             .reverb (kSpring, 1.0, 0.08, 0.55, 0.015));
    // Wah 0.35 with the cl_wahspeed row set to 0.7 by name, then a 4-stage phaser at 0.8 Hz.
    add (R ("Funk Machine", c).clav (kUpper, kBridge, 0.65, 0.05, 0.35, 0.60).level (kUpper, 4.5)
             .set (kUpper, local::cl_wahspeed, 0.7)
             .phaser (0.8, 0.60, 0.45, 0.45, kStages4)
             .reverb (kSpring, 1.0, 0.08, 0.55, 0.01));
    // Mute 0.70 is the heaviest in this list and decay 0.35 among the shortest, with the level
    // raised by 6.0 to match.
    add (R ("Muted Clav", c).clav (kUpper, kBoth, 0.55, 0.70, 0.0, 0.35).level (kUpper, 6.0)
             .reverb (kSpring, 1.0, 0.08, 0.50, 0.01));
    // Both pickups in opposite phase: the fundamental cancels, a thin nasal bite remains.
    add (R ("Out Of Phase", c).clav (kUpper, kOutOfPhase, 0.62, 0.20, 0.0, 0.50).level (kUpper, 3.5)
             .reverb (kPlate, 1.2, 0.10, 0.55, 0.01));
    // Wah 0.45 is the largest wah amount in this group, on the bridge pickup with brightness 0.50.
    add (R ("Wah Clav", c).clav (kUpper, kBridge, 0.50, 0.05, 0.45, 0.70).level (kUpper, 2.0)
             .set (kUpper, local::cl_wahspeed, 0.65)
             .reverb (kSpring, 1.0, 0.08, 0.50, 0.01));
    // The dr_level row is set by name right after amp(), here to 1.0 with the Twin at drive 0.45.
    add (R ("Clav Through Amp", c).clav (kUpper, kBoth, 0.65, 0.10, 0.0, 0.50)
             .amp (kTwin, 0.45).set ("dr_level", 1.0)
             .reverb (kSpring, 1.2, 0.10, 0.50, 0.01));
    // Brightness 0.45 on the neck pickup is the darkest clav setting in this list.
    add (R ("Neck Clav", c).clav (kUpper, kNeck, 0.45, 0.10, 0.0, 0.55)
             .reverb (kPlate, 1.2, 0.10, 0.50, 0.01));
    // A 6-stage phaser at 0.55 Hz and depth 0.75, with the level raised by 4.5.
    add (R ("Clav Phaser", c).clav (kUpper, kBoth, 0.62, 0.15, 0.0, 0.48).level (kUpper, 4.5)
             .phaser (0.55, 0.75, 0.50, 0.45, kStages6)
             .reverb (kPlate, 1.4, 0.10, 0.55, 0.01));
    // Brightness 0.80 is the brightest clav here, with mute 0.35 and a short decay of 0.38 under a
    // chorus.
    add (R ("Disco Clav", c).clav (kUpper, kBridge, 0.80, 0.35, 0.0, 0.38).level (kUpper, 2.5)
             .chorus (kChorus, 0.6, 0.35, 0.25)
             .reverb (kPlate, 1.6, 0.12, 0.60, 0.015));
    // The rotary block at its slow speed and drive 0.35, with the level lowered by 3.0.
    add (R ("Clav Rotary", c).clav (kUpper, kBoth, 0.60, 0.12, 0.0, 0.50).level (kUpper, -3.0)
             .rotary (kSlow, 0.35)
             .reverb (kSpring, 1.2, 0.08, 0.50, 0.01));
    // A reed part rather than a clav: bite 0.75, buzz 0.60, through the tube amp at drive 0.40
    // with dr_level at -3.0.
    add (R ("Funky Reed", c).reed (kUpper, 0.75, 0.60, 0.35, 0.55, 0.42)
             .amp (kTube, 0.40).set ("dr_level", -3.0)
             .reverb (kSpring, 1.2, 0.10, 0.50, 0.01));
    // Mute 0.40 and wah 0.25 together, under a slow 4-stage phaser at 0.25 Hz.
    add (R ("Groove Clav", c).clav (kUpper, kBoth, 0.58, 0.40, 0.25, 0.40).level (kUpper, 6.0)
             .phaser (0.25, 0.55, 0.35, 0.30, kStages4)
             .reverb (kSpring, 1.0, 0.08, 0.50, 0.01));
    // The octave row set to -1 takes the part down an octave; the only patch here with no reverb
    // block, setting rv_on to 0 instead.
    add (R ("Clav Bass", c).clav (kUpper, kNeck, 0.5, 0.3, 0.0, 0.5)
             .set (kUpper, local::octave, -1)
             .set ("rv_on", 0));
    // Grit drive 0.60 is the hardest amp drive in this list, so dr_level goes lowest, to -5.5.
    add (R ("Dirty Clav", c).clav (kUpper, kBridge, 0.70, 0.15, 0.0, 0.45)
             .amp (kGrit, 0.60).set ("dr_level", -5.5)
             .reverb (kSpring, 1.0, 0.08, 0.50, 0.01));
    // Clav and a percussive organ struck together for horn-section stabs.
    add (R ("Funk Stab", c).clav (kUpper, kBridge, 0.70, 0.25, 0.0, 0.40).level (kUpper, -1.5)
             .organ (kLower, "888800000", kPerc3rd, kPercFast, kPercNormal, 0.60, kVibOff).level (kLower, -7.5).layer()
             .reverb (kPlate, 1.2, 0.10, 0.55, 0.01));
    // The phaser's 1.2 Hz is the fastest phaser rate in this group.
    add (R ("Phased Reed Funk", c).reed (kUpper, 0.70, 0.50, 0.35, 0.55, 0.45).level (kUpper, 2.5)
             .phaser (1.2, 0.70, 0.50, 0.50, kStages6)
             .reverb (kSpring, 1.2, 0.10, 0.50, 0.01));
}

// Appends sixteen category-5 mallet patches after whatever list already holds.
void addKeyWest (std::vector<Patch>& list)
{
    auto add = [&list] (const R& r) { list.push_back (r.patch()); };
    constexpr int c = 5;

    // The only patch in this group without a reverb block; ec_sync is set to 1 after echo().
    add (R ("Key West", c).mallet (kUpper, kSteelPan, 0.6, 0.5, 0.0, 4.5)
             .echo (0.36, 0.22, 0.14, kPingPong, 0.3, 0.5).set ("ec_sync", 1));
    // Motor depth 0.35 at 5.0 Hz is the deepest and fastest motor setting in this group.
    add (R ("Vibraphone", c).mallet (kUpper, kVibes, 0.50, 0.62, 0.35, 5.0)
             .reverb (kPlate, 2.2, 0.18, 0.55, 0.02));
    add (R ("Marimba", c).mallet (kUpper, kMarimba, 0.48, 0.45, 0.0, 4.5).level (kUpper, 2.5)
             .reverb (kPlate, 1.6, 0.14, 0.50, 0.015));
    // Hardness 0.72 is the hardest strike among these mallets.
    add (R ("Calypso Pan", c).mallet (kUpper, kSteelPan, 0.72, 0.45, 0.0, 4.5).level (kUpper, 2.0)
             .echo (0.30, 0.25, 0.14, kPingPong, 0.20, 0.55)
             .reverb (kPlate, 1.6, 0.14, 0.60, 0.015));
    add (R ("Kalimba", c).mallet (kUpper, kKalimba, 0.55, 0.50, 0.0, 4.5).level (kUpper, 1.5)
             .reverb (kPlate, 1.6, 0.16, 0.55, 0.015));
    // The octave row set to 1 lifts the glock an octave.
    add (R ("Glockenspiel", c).mallet (kUpper, kGlock, 0.65, 0.55, 0.0, 4.5).level (kUpper, 1.5)
             .set (kUpper, local::octave, 1)
             .reverb (kHall, 2.4, 0.18, 0.60, 0.02));
    add (R ("Log Drum", c).mallet (kUpper, kWood, 0.35, 0.45, 0.0, 4.5).level (kUpper, 1.0)
             .set (kUpper, local::octave, -1)
             .reverb (kPlate, 1.4, 0.12, 0.50, 0.01));
    // The only patch here with both a chorus and an echo block.
    add (R ("Mallory Square", c).mallet (kUpper, kSteelPan, 0.55, 0.55, 0.0, 4.5).level (kUpper, 1.5)
             .chorus (kChorus, 0.5, 0.35, 0.20).echo (0.36, 0.40, 0.18, kWide, 0.30, 0.50)
             .reverb (kHall, 2.8, 0.22, 0.55, 0.025));
    // Hardness 0.22 is the softest strike here, with the tone row at 0.70.
    add (R ("Soft Mallets", c).mallet (kUpper, kVibes, 0.22, 0.65, 0.25, 3.5)
             .set (kUpper, local::tone, 0.70)
             .reverb (kHall, 2.6, 0.22, 0.50, 0.025));
    add (R ("Duval Street", c).mallet (kUpper, kMarimba, 0.60, 0.40, 0.0, 4.5).level (kUpper, 3.0)
             .echo (0.25, 0.30, 0.16, kPingPong, 0.20, 0.50)
             .reverb (kPlate, 1.8, 0.16, 0.55, 0.015));
    add (R ("Conch Republic", c).mallet (kUpper, kKalimba, 0.62, 0.45, 0.0, 4.5).level (kUpper, 2.0)
             .echo (0.33, 0.38, 0.18, kPingPong, 0.30, 0.45)
             .reverb (kHall, 2.4, 0.18, 0.50, 0.02));
    add (R ("Coconut Grove", c).mallet (kUpper, kMarimba, 0.35, 0.55, 0.0, 4.5).level (kUpper, 1.5)
             .chorus (kEnsemble, 0.3, 0.30, 0.20)
             .reverb (kHall, 2.4, 0.20, 0.50, 0.02));
    // A slow motor swell on a soft glock, echoes drifting away across the water.
    add (R ("Bell Buoy", c).mallet (kUpper, kGlock, 0.45, 0.80, 0.20, 1.5).level (kUpper, -1.0)
             .echo (0.70, 0.45, 0.18, kWide, 0.35, 0.40)
             .reverb (kHall, 4.0, 0.28, 0.50, 0.04));
    add (R ("Pan Chords", c).mallet (kUpper, kSteelPan, 0.42, 0.62, 0.0, 4.5).level (kUpper, 1.5)
             .chorus (kEnsemble, 0.4, 0.40, 0.28)
             .reverb (kHall, 2.6, 0.22, 0.55, 0.02));
    // The only spring reverb among the mallet patches.
    add (R ("Wooden Pier", c).mallet (kUpper, kWood, 0.50, 0.60, 0.0, 4.5).level (kUpper, 1.0)
             .reverb (kSpring, 1.6, 0.16, 0.50, 0.01));
    // Motor depth 0 where Vibraphone has 0.35, on a plate at mix 0.06 and predelay 0.005, the
    // driest reverb in this group.
    add (R ("Vibes Dry", c).mallet (kUpper, kVibes, 0.55, 0.55, 0.0, 4.5).level (kUpper, -1.5)
             .reverb (kPlate, 1.0, 0.06, 0.50, 0.005));
}

} // namespace sv::factory
