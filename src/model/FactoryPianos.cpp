// Factory patches, categories 0 and 1: the tine and reed electric pianos.
//
// Argument order of the engine blocks (see FactoryPatches.h):
//   tine   (part, bell, bark, pickup, hammer, decay)
//   reed   (part, bite, buzz, body, attack, decay)
//   trem   (part, rate Hz, depth, stereo, shape)      chorus (type, rate Hz, depth, mix)
//   reverb (type, decay s, mix, tone, predelay s)     echo   (time s, feedback, mix, mode, wow, tone)
//   phaser (rate Hz, depth, mix, feedback, stages)    amp (type, drive)   rotary (speed, drive)

#include "model/FactoryPatches.h"

namespace sv::factory
{

void addKeyLargo (std::vector<Patch>& list)
{
    auto add = [&list] (const R& r) { list.push_back (r.patch()); };
    constexpr int c = 0;

    add (R ("Key Largo", c).tine (kUpper, 0.45, 0.30, 0.40, 0.50, 0.55)
             .trem (kUpper, 4.2, 0.45, 1.0, kSine).chorus (kChorus, 0.5, 0.35, 0.25)
             .reverb (kPlate, 2.0, 0.18, 0.55, 0.015));
    // Smooth and glassy, a slow chorus and a quiet ping-pong behind it.
    add (R ("Sailing", c).tine (kUpper, 0.40, 0.22, 0.35, 0.45, 0.62).level (kUpper, -1.0)
             .chorus (kChorus, 0.42, 0.40, 0.30).echo (0.42, 0.28, 0.16, kPingPong, 0.25, 0.45)
             .reverb (kHall, 2.8, 0.22, 0.50, 0.02));
    add (R ("Suitcase 73", c).tine (kUpper, 0.40, 0.45, 0.50, 0.55, 0.55)
             .trem (kUpper, 5.0, 0.62, 1.0, kSine).amp (kSuitcase, 0.25)
             .reverb (kSpring, 1.6, 0.14, 0.55, 0.015));
    // The stage piano as it comes: dry, more touch, the bark close to the surface.
    add (R ("Mark I Stage", c).tine (kUpper, 0.35, 0.50, 0.45, 0.58, 0.52).level (kUpper, 1.0)
             .set (kUpper, local::velocity, 0.8)
             .reverb (kPlate, 1.4, 0.10, 0.50, 0.01));
    add (R ("Velvet Tine", c).tine (kUpper, 0.28, 0.12, 0.30, 0.35, 0.65).level (kUpper, -1.5)
             .set (kUpper, local::tone, 0.62).set (kUpper, local::velocity, 0.55)
             .chorus (kEnsemble, 0.35, 0.30, 0.22)
             .reverb (kPlate, 2.4, 0.20, 0.45, 0.02));
    add (R ("Bell Tower", c).tine (kUpper, 0.90, 0.18, 0.32, 0.62, 0.72).level (kUpper, -1.5)
             .set (kUpper, local::tone, 0.92)
             .echo (0.50, 0.30, 0.14, kWide, 0.15, 0.60)
             .reverb (kHall, 3.2, 0.24, 0.62, 0.03));
    add (R ("Phase Ninety", c).tine (kUpper, 0.45, 0.45, 0.45, 0.55, 0.55).level (kUpper, 3.0)
             .phaser (0.45, 0.70, 0.50, 0.35, kStages4)
             .reverb (kSpring, 1.5, 0.12, 0.55, 0.01));
    add (R ("Gulf Stream", c).tine (kUpper, 0.50, 0.28, 0.38, 0.48, 0.60).level (kUpper, 1.0)
             .trem (kUpper, 3.0, 0.40, 1.0, kSine).chorus (kEnsemble, 0.30, 0.45, 0.28)
             .reverb (kHall, 2.6, 0.20, 0.55, 0.02));
    add (R ("Barking Dog", c).tine (kUpper, 0.35, 0.92, 0.55, 0.78, 0.50)
             .set (kUpper, local::velocity, 0.85)
             .amp (kGrit, 0.50).set ("dr_level", -6.0).set ("dr_tone", 0.55)
             .reverb (kSpring, 1.2, 0.10, 0.50, 0.01));
    add (R ("Late Night Lounge", c).tine (kUpper, 0.38, 0.20, 0.35, 0.40, 0.60).level (kUpper, 1.0)
             .set (kUpper, local::tone, 0.68)
             .trem (kUpper, 3.4, 0.35, 1.0, kSine)
             .reverb (kPlate, 2.2, 0.20, 0.45, 0.02));
    add (R ("Dimension Tine", c).tine (kUpper, 0.50, 0.30, 0.42, 0.50, 0.58)
             .chorus (kDimension, 0.40, 0.50, 0.35)
             .reverb (kPlate, 2.0, 0.16, 0.55, 0.015));
    add (R ("Glass Bottom Boat", c).tine (kUpper, 0.75, 0.15, 0.30, 0.55, 0.68).level (kUpper, -1.5)
             .set (kUpper, local::tone, 0.90)
             .echo (0.38, 0.35, 0.18, kPingPong, 0.20, 0.55)
             .reverb (kHall, 3.0, 0.22, 0.60, 0.025));
    add (R ("Overseas Highway", c).tine (kUpper, 0.45, 0.55, 0.50, 0.60, 0.55).level (kUpper, -4.5)
             .rotary (kSlow, 0.30)
             .reverb (kSpring, 1.6, 0.12, 0.50, 0.01));
    add (R ("Hurricane Season", c).tine (kUpper, 0.40, 0.75, 0.55, 0.70, 0.50)
             .phaser (1.6, 0.80, 0.55, 0.60, kStages8).amp (kTwin, 0.45).set ("dr_level", 3.0)
             .reverb (kPlate, 1.8, 0.14, 0.55, 0.015));
    add (R ("Soft Rock '78", c).tine (kUpper, 0.55, 0.35, 0.40, 0.50, 0.58)
             .chorus (kChorus, 0.75, 0.50, 0.38)
             .reverb (kPlate, 2.2, 0.18, 0.60, 0.02));
    // A fast triangle tremolo that only half pans: the amp-top sound without the amp.
    add (R ("Dockside", c).tine (kUpper, 0.42, 0.40, 0.45, 0.52, 0.55).level (kUpper, 2.5)
             .trem (kUpper, 6.0, 0.55, 0.3, kTriangle)
             .reverb (kSpring, 1.4, 0.14, 0.50, 0.01));
}

void addIslamorada (std::vector<Patch>& list)
{
    auto add = [&list] (const R& r) { list.push_back (r.patch()); };
    constexpr int c = 1;

    add (R ("Islamorada", c).reed (kUpper, 0.45, 0.30, 0.45, 0.40, 0.50)
             .trem (kUpper, 5.5, 0.35, 0.0, kSine)
             .reverb (kSpring, 1.6, 0.14, 0.55, 0.015));
    // The classroom model's built-in tremolo: mono, quicker and deeper.
    add (R ("Classroom 200", c).reed (kUpper, 0.50, 0.38, 0.35, 0.45, 0.45).level (kUpper, 2.0)
             .trem (kUpper, 6.2, 0.50, 0.0, kSine)
             .reverb (kPlate, 1.2, 0.10, 0.50, 0.01));
    add (R ("Soul Reed", c).reed (kUpper, 0.60, 0.45, 0.45, 0.50, 0.50)
             .amp (kTube, 0.35).set ("dr_level", -3.5)
             .reverb (kSpring, 1.4, 0.12, 0.55, 0.01));
    add (R ("Growl", c).reed (kUpper, 0.85, 0.80, 0.35, 0.60, 0.45)
             .set (kUpper, local::velocity, 0.85)
             .amp (kGrit, 0.60).set ("dr_level", -6.0)
             .reverb (kSpring, 1.2, 0.10, 0.50, 0.01));
    add (R ("Mellow Reed", c).reed (kUpper, 0.25, 0.12, 0.60, 0.25, 0.60).level (kUpper, -1.5)
             .set (kUpper, local::tone, 0.62)
             .reverb (kPlate, 2.2, 0.18, 0.45, 0.02));
    add (R ("Breakfast Reed", c).reed (kUpper, 0.55, 0.35, 0.40, 0.45, 0.50).level (kUpper, 1.0)
             .set (kUpper, local::tone, 0.88)
             .trem (kUpper, 4.8, 0.30, 1.0, kSine)
             .reverb (kPlate, 1.8, 0.15, 0.60, 0.015));
    add (R ("Reed Phaser", c).reed (kUpper, 0.55, 0.40, 0.40, 0.45, 0.50).level (kUpper, 2.0)
             .phaser (0.35, 0.75, 0.50, 0.40, kStages6)
             .reverb (kPlate, 1.8, 0.14, 0.55, 0.015));
    add (R ("Swing Reed", c).reed (kUpper, 0.50, 0.30, 0.50, 0.40, 0.55).level (kUpper, 1.0)
             .trem (kUpper, 3.8, 0.40, 0.6, kSine)
             .reverb (kHall, 2.0, 0.16, 0.55, 0.02));
    // A short slapback and a wet spring: a reed piano at the beach bar.
    add (R ("Tiki Bar", c).reed (kUpper, 0.50, 0.40, 0.45, 0.45, 0.45)
             .echo (0.12, 0.15, 0.18, kMono, 0.35, 0.45)
             .reverb (kSpring, 1.8, 0.18, 0.50, 0.01));
    add (R ("Reed Rotary", c).reed (kUpper, 0.60, 0.45, 0.40, 0.45, 0.50).level (kUpper, -5.5)
             .rotary (kSlow, 0.30)
             .reverb (kSpring, 1.4, 0.10, 0.50, 0.01));
    add (R ("Velvet Reed", c).reed (kUpper, 0.30, 0.18, 0.55, 0.30, 0.58).level (kUpper, -1.5)
             .set (kUpper, local::tone, 0.70)
             .chorus (kEnsemble, 0.40, 0.40, 0.30)
             .reverb (kPlate, 2.4, 0.20, 0.50, 0.02));
    add (R ("Bite Club", c).reed (kUpper, 0.90, 0.55, 0.30, 0.65, 0.45)
             .amp (kTwin, 0.40).set ("dr_tone", 0.60)
             .reverb (kPlate, 1.2, 0.10, 0.55, 0.01));
    add (R ("Coral Reed", c).reed (kUpper, 0.45, 0.28, 0.45, 0.40, 0.55).level (kUpper, -1.0)
             .chorus (kChorus, 0.55, 0.45, 0.30).echo (0.45, 0.30, 0.14, kPingPong, 0.25, 0.50)
             .reverb (kHall, 2.6, 0.20, 0.55, 0.02));
    add (R ("Pier Light", c).reed (kUpper, 0.40, 0.25, 0.50, 0.35, 0.60).level (kUpper, -1.5)
             .echo (0.55, 0.35, 0.16, kWide, 0.30, 0.40)
             .reverb (kHall, 3.0, 0.22, 0.50, 0.025));
    // Dark and buzzy: the tone closed down, the buzz pushed.
    add (R ("Mangrove", c).reed (kUpper, 0.55, 0.65, 0.60, 0.50, 0.50)
             .set (kUpper, local::tone, 0.55)
             .reverb (kPlate, 1.8, 0.14, 0.45, 0.015));
    add (R ("Reed Ballad", c).reed (kUpper, 0.35, 0.20, 0.55, 0.30, 0.62).level (kUpper, -2.0)
             .set (kUpper, local::velocity, 0.6)
             .echo (0.48, 0.25, 0.12, kPingPong, 0.20, 0.45)
             .reverb (kHall, 3.2, 0.24, 0.50, 0.03));
}

} // namespace sv::factory
