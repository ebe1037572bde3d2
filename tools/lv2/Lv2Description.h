#pragma once

// Corrections to the plug-in description the framework's LV2 helper writes
// into the bundle at build time (dsp.ttl and manifest.ttl), so that hosts
// read it right:
//
// - a choice's scale points carry the value a host must send, in the
//   parameter's own range (the helper writes them normalised to 0..1, while
//   the plug-in reads what hosts send in the own range: a menu built from
//   them would pick the wrong choice);
// - parameters stored in a unit name it (dB, Hz, s, semitones, cents,
//   octaves, MIDI notes); shares stored as 0..1 get none rather than a wrong one;
// - the maintainer's address is a mailto: address, the plug-in names its
//   licence and is a project;
// - the presets come in one bank per factory category, each with its host
//   program number, and the property their state uses is defined.
//
// Each function takes a file's text and returns the corrected text; text
// already corrected comes back unchanged.

#include <string>

namespace sv::lv2
{

/** dsp.ttl: scale points, units, maintainer, licence. */
std::string fixPluginDescription (const std::string& ttl, const std::string& pluginUri);

/** manifest.ttl: preset banks and program numbers, the preset state's property. */
std::string fixManifest (const std::string& ttl, const std::string& pluginUri);

} // namespace sv::lv2
