// Factory patches, categories 2 and 3: drawbar organs, and the layers and
// splits of two engines.
//
// Argument order of the blocks (see FactoryPatches.h):
//   organ  (part, "drawbars 16' to 1'", percussion, perc decay, perc volume, click, vibrato)
//   tine   (part, bell, bark, pickup, hammer, decay)    reed (part, bite, buzz, body, attack, decay)
//   mallet (part, material, hardness, decay, motor depth, motor rate)
//   clav   (part, pickup, brightness, mute, wah, decay)
//   strings(part, violin, cello, brightness, swell s, fade s, ensemble)
//   reverb (type, decay s, mix, tone, predelay s)       echo (time s, feedback, mix, mode, wow, tone)
//   chorus (type, rate Hz, depth, mix)   trem (part, rate Hz, depth, stereo, shape)
//   amp (type, drive)   rotary (speed, drive)

#include "model/FactoryPatches.h"

namespace sv::factory
{

void addMarathon (std::vector<Patch>& list)
{
    auto add = [&list] (const R& r) { list.push_back (r.patch()); };
    constexpr int c = 2;

    add (R ("Marathon", c).organ (kUpper, "888000000", kPerc3rd, kPercFast, kPercSoft, 0.45, kC3)
             .amp (kTube, 0.18).rotary (kSlow, 0.25)
             .reverb (kSpring, 1.6, 0.12, 0.55, 0.015));
    add (R ("Gospel Full", c).organ (kUpper, "888888888", kPercOff, kPercFast, kPercNormal, 0.5, kC3)
             .amp (kTube, 0.3).rotary (kFast, 0.35)
             .reverb (kHall, 2.4, 0.16, 0.55, 0.015));
    add (R ("Jazz Ballad", c).organ (kUpper, "868400000", kPercOff, kPercFast, kPercNormal, 0.30, kC3).level (kUpper, -5.0)
             .rotary (kSlow, 0.15)
             .reverb (kPlate, 2.6, 0.18, 0.50, 0.02));
    add (R ("Rock Organ", c).organ (kUpper, "888800000", kPercOff, kPercFast, kPercNormal, 0.60, kVibOff).level (kUpper, -6.0)
             .amp (kGrit, 0.50).set ("dr_level", -12.0).rotary (kFast, 0.35)
             .reverb (kPlate, 1.6, 0.12, 0.55, 0.01));
    // Upper manual of the famous Memphis instrumental: no vibrato, a little hair.
    add (R ("Onions", c).organ (kUpper, "886000000", kPercOff, kPercFast, kPercNormal, 0.50, kVibOff)
             .amp (kTube, 0.30).set ("dr_level", -10.0).rotary (kSlow, 0.25)
             .reverb (kSpring, 1.4, 0.10, 0.50, 0.01));
    add (R ("Pale Shade", c).organ (kUpper, "688600000", kPercOff, kPercFast, kPercNormal, 0.25, kC3).level (kUpper, -5.0)
             .rotary (kSlow, 0.15)
             .reverb (kHall, 3.2, 0.24, 0.50, 0.03));
    // Soft flutes with the light vibrato and a large room, no rotary.
    add (R ("Church Flutes", c).organ (kUpper, "406800000", kPercOff, kPercFast, kPercNormal, 0.10, kV2).level (kUpper, 0.5)
             .reverb (kHall, 4.5, 0.30, 0.45, 0.04));
    add (R ("Ballpark", c).organ (kUpper, "808808008", kPercOff, kPercFast, kPercNormal, 0.30, kV3).level (kUpper, -6.5)
             .reverb (kHall, 3.5, 0.26, 0.60, 0.03));
    // Short offbeat chops: lots of click, dry, straight through.
    add (R ("Reggae Bubble", c).organ (kUpper, "848000000", kPercOff, kPercFast, kPercNormal, 0.70, kVibOff).level (kUpper, -1.5)
             .reverb (kSpring, 1.0, 0.10, 0.50, 0.01));
    add (R ("Lounge Organ", c).organ (kUpper, "608400000", kPerc2nd, kPercSlow, kPercSoft, 0.20, kC1).level (kUpper, -3.5)
             .rotary (kSlow, 0.15)
             .reverb (kPlate, 2.0, 0.16, 0.50, 0.02));
    add (R ("Fat Bottom", c).organ (kUpper, "888888000", kPercOff, kPercFast, kPercNormal, 0.40, kVibOff).level (kUpper, -5.0)
             .amp (kTube, 0.40).set ("dr_level", -12.0).set ("dr_bass", 3)
             .rotary (kSlow, 0.35).set ("ro_balance", -0.35)
             .reverb (kSpring, 1.4, 0.10, 0.50, 0.01));
    add (R ("Screaming Lead", c).organ (kUpper, "888000888", kPercOff, kPercFast, kPercNormal, 0.60, kVibOff).level (kUpper, -3.0)
             .amp (kGrit, 0.70).set ("dr_level", -12.0).rotary (kFast, 0.60)
             .reverb (kPlate, 1.8, 0.14, 0.55, 0.015));
    add (R ("Sunday Morning", c).organ (kUpper, "868880000", kPercOff, kPercFast, kPercNormal, 0.35, kC3).level (kUpper, -9.0)
             .rotary (kSlow, 0.20)
             .reverb (kHall, 2.8, 0.22, 0.50, 0.025));
    add (R ("Cool Blue", c).organ (kUpper, "808000008", kPerc2nd, kPercFast, kPercSoft, 0.35, kC2).level (kUpper, -4.5)
             .rotary (kSlow, 0.15).set ("ro_distance", 0.7)
             .reverb (kPlate, 2.2, 0.18, 0.50, 0.02));
    add (R ("Second Line", c).organ (kUpper, "886400040", kPerc2nd, kPercFast, kPercNormal, 0.50, kV3)
             .amp (kTwin, 0.30).set ("dr_level", -8.0).rotary (kSlow, 0.30)
             .reverb (kSpring, 1.6, 0.12, 0.55, 0.015));
    // Starts with the rotors stopped; the speed control brings them up.
    add (R ("Brake Lights", c).organ (kUpper, "888600000", kPercOff, kPercFast, kPercNormal, 0.45, kC3).level (kUpper, -8.5)
             .rotary (kBrake, 0.30)
             .reverb (kPlate, 2.0, 0.14, 0.50, 0.015));
}

void addSevenMile (std::vector<Patch>& list)
{
    auto add = [&list] (const R& r) { list.push_back (r.patch()); };
    constexpr int c = 3;

    add (R ("Seven Mile Bridge", c).tine (kUpper, 0.45, 0.30, 0.40, 0.50, 0.55)
             .strings (kLower, 0.6, 0.4, 0.45, 0.9, 1.8, 0.75).level (kLower, -9).layer()
             .chorus (kChorus, 0.5, 0.35, 0.25)
             .reverb (kHall, 3.0, 0.24, 0.55, 0.015));
    add (R ("Piano Bass & Organ", c).organ (kUpper, "888000000", kPerc3rd, kPercFast, kPercSoft, 0.45, kC3)
             .tine (kLower, 0.15, 0.55, 0.6, 0.6, 0.35).level (kLower, -2)
             .set (kLower, local::octave, -1).set (kLower, local::fxbus, 0).split (48)
             .rotary (kSlow, 0.25)
             .reverb (kSpring, 1.4, 0.12, 0.55, 0.015));
    add (R ("Organ & Pad", c).organ (kUpper, "868600000", kPercOff, kPercFast, kPercNormal, 0.30, kC3).level (kUpper, -7.0)
             .strings (kLower, 0.65, 0.45, 0.45, 0.8, 1.6, 0.75).level (kLower, -12.0).layer()
             .rotary (kSlow, 0.20)
             .reverb (kHall, 2.8, 0.22, 0.50, 0.025));
    add (R ("Reed & Vibes", c).reed (kUpper, 0.45, 0.28, 0.45, 0.40, 0.52).level (kUpper, -1.5)
             .mallet (kLower, kVibes, 0.45, 0.60, 0.35, 4.8).level (kLower, -6).layer()
             .reverb (kPlate, 2.2, 0.18, 0.55, 0.02));
    add (R ("Clav & Strings", c).clav (kUpper, kBoth, 0.60, 0.15, 0.0, 0.45).level (kUpper, 1.5)
             .strings (kLower, 0.6, 0.5, 0.5, 0.35, 1.2, 0.7).level (kLower, -5.5).layer()
             .reverb (kPlate, 1.8, 0.16, 0.55, 0.015));
    // Two registrations a hand apart: a percussive solo voice over a mellow comping manual.
    add (R ("Two Manuals", c).organ (kUpper, "888000000", kPerc3rd, kPercFast, kPercSoft, 0.45, kC3).level (kUpper, -4.5)
             .organ (kLower, "008530000", kPercOff, kPercFast, kPercNormal, 0.30, kC3).level (kLower, -8.5).split()
             .rotary (kSlow, 0.25)
             .reverb (kSpring, 1.6, 0.12, 0.50, 0.015));
    add (R ("Tine & Glock", c).tine (kUpper, 0.55, 0.30, 0.40, 0.50, 0.58)
             .mallet (kLower, kGlock, 0.55, 0.55, 0.0, 4.5).set (kLower, local::octave, 1).level (kLower, -10).layer()
             .chorus (kChorus, 0.5, 0.35, 0.22)
             .reverb (kHall, 2.6, 0.20, 0.60, 0.02));
    add (R ("Marimba & Strings", c).mallet (kUpper, kMarimba, 0.50, 0.50, 0.0, 4.5).level (kUpper, 1.5)
             .strings (kLower, 0.55, 0.55, 0.45, 0.6, 1.5, 0.75).level (kLower, -6.5).layer()
             .reverb (kHall, 2.6, 0.22, 0.50, 0.02));
    add (R ("Island Duo", c).mallet (kUpper, kSteelPan, 0.60, 0.55, 0.0, 4.5).level (kUpper, 3.0)
             .mallet (kLower, kMarimba, 0.45, 0.50, 0.0, 4.5).level (kLower, -2.0).split (55)
             .reverb (kPlate, 2.0, 0.18, 0.55, 0.02));
    add (R ("Sunset Layer", c).tine (kUpper, 0.45, 0.25, 0.38, 0.45, 0.62).level (kUpper, -1.5)
             .strings (kLower, 0.55, 0.5, 0.4, 1.0, 2.2, 0.85).level (kLower, -11.5).layer()
             .chorus (kEnsemble, 0.35, 0.35, 0.22).echo (0.48, 0.28, 0.12, kPingPong, 0.25, 0.45)
             .reverb (kHall, 3.5, 0.26, 0.50, 0.03));
    add (R ("Big Keys", c).tine (kUpper, 0.45, 0.55, 0.45, 0.60, 0.55)
             .reed (kLower, 0.55, 0.35, 0.45, 0.45, 0.50).level (kLower, -4.0).layer()
             .amp (kTube, 0.25).set ("dr_level", -4.5)
             .reverb (kPlate, 1.8, 0.16, 0.55, 0.015));
    add (R ("Bass & Clav", c).clav (kUpper, kBridge, 0.70, 0.20, 0.0, 0.45).level (kUpper, 2.5)
             .tine (kLower, 0.15, 0.55, 0.60, 0.60, 0.35).set (kLower, local::octave, -1).level (kLower, -2.0).split (55)
             .reverb (kSpring, 1.2, 0.08, 0.50, 0.01));
    add (R ("Vibes & Pad", c).mallet (kUpper, kVibes, 0.40, 0.65, 0.40, 4.0)
             .strings (kLower, 0.6, 0.45, 0.4, 1.2, 2.4, 0.85).level (kLower, -9).layer()
             .reverb (kHall, 3.4, 0.26, 0.50, 0.03));
    add (R ("Kalimba Dreams", c).mallet (kUpper, kKalimba, 0.55, 0.55, 0.0, 4.5).level (kUpper, 1.0)
             .strings (kLower, 0.5, 0.45, 0.35, 1.4, 2.8, 0.9).level (kLower, -9.0).layer()
             .echo (0.40, 0.35, 0.16, kPingPong, 0.30, 0.45)
             .reverb (kHall, 4.0, 0.28, 0.50, 0.03));
    add (R ("Twin Tines", c).tine (kUpper, 0.45, 0.30, 0.40, 0.50, 0.55)
             .level (kUpper, -3).set (kUpper, local::pan, -0.6).set (kUpper, local::tune, -7)
             .tine (kLower, 0.50, 0.30, 0.45, 0.50, 0.55)
             .level (kLower, -3).set (kLower, local::pan, 0.6).set (kLower, local::tune, 7).layer());
    // Left hand walks a 16' and 8' organ bass; the right hand plays a tremolo tine.
    add (R ("Organ Bass & Tine", c).tine (kUpper, 0.50, 0.35, 0.42, 0.50, 0.55).trem (kUpper, 4.5, 0.35).level (kUpper, 2.0)
             .organ (kLower, "808000000", kPercOff, kPercFast, kPercNormal, 0.50, kVibOff)
             .set (kLower, local::octave, -1).level (kLower, -2.0).split (48)
             .reverb (kSpring, 1.4, 0.12, 0.50, 0.01));
}

} // namespace sv::factory
