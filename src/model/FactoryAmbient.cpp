// Factory patches, category 6: far out, strings and echoes. Long halls, slow
// swells and echoes that keep going.
//
// Argument order of the blocks (see FactoryPatches.h):
//   strings(part, violin, cello, brightness, swell s, fade s, ensemble)
//   mallet (part, material, hardness, decay, motor depth, motor rate Hz)
//   tine   (part, bell, bark, pickup, hammer, decay)    reed (part, bite, buzz, body, attack, decay)
//   organ  (part, "drawbars 16' to 1'", percussion, perc decay, perc volume, click, vibrato)
//   reverb (type, decay s, mix, tone, predelay s)       echo (time s, feedback, mix, mode, wow, tone)
//   phaser (rate Hz, depth, mix, feedback, stages)      chorus (type, rate Hz, depth, mix)
//   trem (part, rate Hz, depth, stereo, shape)

#include "model/FactoryPatches.h"

namespace sv::factory
{

void addDryTortugas (std::vector<Patch>& list)
{
    auto add = [&list] (const R& r) { list.push_back (r.patch()); };
    constexpr int c = 6;

    add (R ("Dry Tortugas", c).strings (kUpper, 0.6, 0.45, 0.45, 1.2, 3.0, 0.9)
             .echo (0.55, 0.35, 0.18, kPingPong, 0.3, 0.4)
             .reverb (kHall, 5.0, 0.30, 0.50, 0.03));
    // The plain machine: quick swell, bright, the ensemble doing the work.
    add (R ("String Machine", c).strings (kUpper, 0.65, 0.50, 0.55, 0.25, 0.9, 0.75).level (kUpper, 2.0)
             .reverb (kHall, 3.0, 0.22, 0.55, 0.02));
    add (R ("Fort Jefferson", c).strings (kUpper, 0.45, 0.70, 0.35, 1.6, 3.5, 0.85).level (kUpper, 5.0)
             .reverb (kHall, 6.0, 0.32, 0.45, 0.04));
    add (R ("Lighthouse", c).mallet (kUpper, kVibes, 0.40, 0.80, 0.30, 2.5).level (kUpper, -1.5)
             .echo (0.62, 0.45, 0.20, kWide, 0.35, 0.40)
             .reverb (kHall, 5.0, 0.30, 0.50, 0.04));
    add (R ("Gulf Haze", c).strings (kUpper, 0.60, 0.45, 0.30, 2.0, 4.0, 1.0).level (kUpper, 5.0)
             .set (kUpper, local::st_motion, 0.6)
             .chorus (kEnsemble, 0.25, 0.45, 0.30)
             .reverb (kHall, 6.5, 0.34, 0.40, 0.05));
    add (R ("Phased Strings", c).strings (kUpper, 0.70, 0.45, 0.55, 0.4, 1.5, 0.8).level (kUpper, 4.5)
             .phaser (0.15, 0.80, 0.55, 0.50, kStages12)
             .reverb (kHall, 3.5, 0.24, 0.55, 0.02));
    add (R ("Night Swim", c).tine (kUpper, 0.55, 0.18, 0.35, 0.40, 0.70)
             .set (kUpper, local::tone, 0.70).trem (kUpper, 2.5, 0.30)
             .echo (0.52, 0.45, 0.22, kPingPong, 0.35, 0.40)
             .reverb (kHall, 5.0, 0.30, 0.45, 0.04));
    // Flutes heard from below the surface: the tone closed, a deep slow chorus.
    add (R ("Underwater Organ", c).organ (kUpper, "800800800", kPercOff, kPercFast, kPercNormal, 0.10, kC3).level (kUpper, -2.0)
             .set (kUpper, local::tone, 0.35)
             .chorus (kDimension, 0.25, 0.60, 0.40)
             .reverb (kHall, 5.5, 0.32, 0.35, 0.04));
    add (R ("Distant Pan", c).mallet (kUpper, kSteelPan, 0.35, 0.70, 0.0, 4.5)
             .set (kUpper, local::tone, 0.60)
             .echo (0.75, 0.50, 0.24, kWide, 0.40, 0.35)
             .reverb (kHall, 6.0, 0.34, 0.40, 0.05));
    add (R ("Coral Reef", c).mallet (kUpper, kMarimba, 0.40, 0.60, 0.15, 2.0).level (kUpper, 2.0)
             .echo (0.44, 0.42, 0.20, kPingPong, 0.30, 0.45)
             .reverb (kHall, 4.5, 0.28, 0.50, 0.03));
    add (R ("Star Field", c).mallet (kUpper, kGlock, 0.5, 0.7, 0.0, 4.5).level (kUpper, -8).set (kUpper, local::octave, 1)
             .strings (kLower, 0.6, 0.4, 0.5, 1.4, 3.0, 0.85).level (kLower, -4).layer()
             .echo (0.36, 0.45, 0.22, kPingPong, 0.3, 0.5).set ("ec_sync", 1).set ("ec_div", 8)
             .reverb (kHall, 5.5, 0.32, 0.55, 0.015));
    add (R ("Tidal", c).strings (kUpper, 0.55, 0.55, 0.40, 1.8, 5.0, 0.95).level (kUpper, 5.0)
             .set (kUpper, local::st_motion, 0.7)
             .echo (0.85, 0.55, 0.20, kWide, 0.45, 0.35)
             .reverb (kHall, 7.0, 0.34, 0.45, 0.05));
    add (R ("Ghost Ship", c).reed (kUpper, 0.40, 0.45, 0.60, 0.30, 0.65)
             .set (kUpper, local::tone, 0.50).trem (kUpper, 1.2, 0.40)
             .echo (0.65, 0.55, 0.22, kPingPong, 0.50, 0.35)
             .reverb (kHall, 6.0, 0.32, 0.40, 0.05));
    add (R ("Drift", c).strings (kUpper, 0.50, 0.40, 0.35, 2.0, 5.5, 1.0).level (kUpper, 5.5)
             .set (kUpper, local::st_detune, 0.5)
             .chorus (kEnsemble, 0.2, 0.50, 0.30)
             .reverb (kHall, 8.0, 0.36, 0.40, 0.06));
    add (R ("Moon Over Water", c).tine (kUpper, 0.60, 0.20, 0.35, 0.42, 0.70).level (kUpper, -1.5)
             .strings (kLower, 0.5, 0.45, 0.35, 1.8, 3.5, 0.9).level (kLower, -11.5).layer()
             .echo (0.58, 0.42, 0.20, kPingPong, 0.30, 0.40)
             .reverb (kHall, 5.5, 0.30, 0.45, 0.04));
    add (R ("Last Ferry", c).strings (kUpper, 0.40, 0.70, 0.35, 1.0, 4.0, 0.85).level (kUpper, 3.5)
             .echo (0.68, 0.40, 0.16, kWide, 0.30, 0.40)
             .reverb (kHall, 5.0, 0.30, 0.50, 0.04));
}

} // namespace sv::factory
