#pragma once

// Names for the options of the choice rows that code branches on (which
// engine a part plays, how the keyboard is shared, what the mallets strike),
// in the order of their option lists in Params.h. A stored choice is a float;
// round it (roundHalfAway) and clamp it before comparing with these.

namespace sv
{

/** The part's sound engine: options of the `engine` rows (choice::kEngines). */
enum EngineType : int
{
    kTine = 0,
    kReed,
    kDrawbar,
    kMallet,
    kClav,
    kStrings,
    kNumEngineTypes
};

/** How the keyboard plays the two parts: options of `kb_mode` (choice::kModes). */
enum KeyboardMode : int
{
    kSingle = 0,
    kLayer,
    kSplit,
    kNumKeyboardModes
};

/** The struck bar's material: options of the `ml_material` rows (choice::kMaterials). */
enum MalletMaterial : int
{
    kVibes = 0,
    kMarimba,
    kSteelPan,
    kKalimba,
    kGlock,
    kWood,
    kNumMalletMaterials
};

} // namespace sv
