/*
 * Builds the factory patch list and implements the `R` builder it is written with. Each `R` owns
 * one initialised `Patch`; every block method writes rows into it through `Patch::set` and returns
 * `*this`, so a patch reads as one chain. Per-part rows are addressed as part times `kPartParams`
 * plus a local row, while effect and keyboard rows are global. `buildFactoryPatches` calls the
 * category lists in program order, so a patch's position in the vector is its program number.
 */
#include "model/FactoryPatches.h"

#include <cstring>

namespace sv
{

void buildFactoryPatches (std::vector<Patch>& factory)
{
    // Appends to whatever `factory` already holds rather than clearing it; 112 is the seven
    // categories of 16.
    factory.reserve (factory.size() + 112);
    // The order of these calls fixes program numbers, so reordering them renumbers every later
    // patch.
    factory::addKeyLargo (factory);
    factory::addIslamorada (factory);
    factory::addMarathon (factory);
    factory::addSevenMile (factory);
    factory::addBigPine (factory);
    factory::addKeyWest (factory);
    factory::addDryTortugas (factory);
}

namespace factory
{

R::R (const juce::String& name, int category)
{
    // Reset first so every row the chain never touches keeps its default value.
    p.init();
    p.name = name;
    p.category = category;
}

R& R::set (const char* id, float value)
{
    // Looks the row up by its string id, such as "dr_level", for global rows that have no block
    // method.
    const int row = indexOfId (id);
    jassert (row >= 0); // a misspelt id in a factory patch
    p.set (row, value);
    return *this;
}

R& R::set (int part, int localRow, float value)
{
    // The part is clamped to 0 or 1, so kUpper writes local row r at row r and kLower writes it at
    // kPartParams + r; localRow itself is not checked.
    p.set (juce::jlimit (0, 1, part) * kPartParams + localRow, value);
    return *this;
}

R& R::tine (int part, float bell, float bark, float pickup, float hammer, float decay)
{
    // Each engine block first writes its engine choice, from 0 for tine to 5 for strings, then
    // only that engine's own rows.
    set (part, local::engine, 0);
    set (part, local::tn_bell, bell);
    set (part, local::tn_bark, bark);
    set (part, local::tn_pickup, pickup);
    set (part, local::tn_hammer, hammer);
    set (part, local::tn_decay, decay);
    // The beat row is not an argument; every tine block stores 0.3.
    return set (part, local::tn_beat, 0.3f);
}

R& R::reed (int part, float bite, float buzz, float body, float attack, float decay)
{
    set (part, local::engine, 1);
    set (part, local::rd_bite, bite);
    set (part, local::rd_buzz, buzz);
    set (part, local::rd_body, body);
    // The attack argument is stored in the rd_reed row.
    set (part, local::rd_reed, attack);
    return set (part, local::rd_decay, decay);
}

R& R::organ (int part, const char* registration, int percussion, int percussionDecay, int percussionVolume,
             float click, int vibrato)
{
    set (part, local::engine, 2);
    // An organ plays at one level whatever the touch, with no sustain pedal
    // and no tone filter in the way of the drawbars.
    set (part, local::velocity, 0);
    set (part, local::pedal, 0);
    set (part, local::tone, 1);

    // The pointer stops advancing at the terminator, so a short string leaves the remaining
    // drawbars at 0.
    jassert (registration != nullptr && std::strlen (registration) == 9);
    const char* digit = registration;
    for (int bar = 0; bar < 9; ++bar)
    {
        // Each character minus '0' is the drawbar value, for example "886000000" sets 16' to 8,
        // the next bar to 8, the third to 6 and the other six to 0.
        const int value = (digit != nullptr && *digit != 0) ? *digit++ - '0' : 0;
        // Assumes the nine drawbar rows follow db_16 in footage order.
        set (part, local::db_16 + bar, (float) value);
    }

    set (part, local::db_perc, (float) percussion);
    set (part, local::db_percdecay, (float) percussionDecay);
    set (part, local::db_percvol, (float) percussionVolume);
    set (part, local::db_click, click);
    return set (part, local::db_vib, (float) vibrato);
}

R& R::mallet (int part, int material, float hardness, float decay, float motorDepth, float motorRate)
{
    set (part, local::engine, 3);
    set (part, local::ml_material, (float) material);
    set (part, local::ml_hardness, hardness);
    set (part, local::ml_decay, decay);
    set (part, local::ml_motordepth, motorDepth);
    return set (part, local::ml_motorrate, motorRate);
}

R& R::clav (int part, int pickup, float brightness, float mute, float wah, float decay)
{
    set (part, local::engine, 4);
    set (part, local::cl_pickup, (float) pickup);
    set (part, local::cl_bright, brightness);
    set (part, local::cl_mute, mute);
    set (part, local::cl_wah, wah);
    return set (part, local::cl_decay, decay);
}

R& R::strings (int part, float violin, float cello, float brightness, float swell, float fade, float ensemble)
{
    set (part, local::engine, 5);
    set (part, local::st_violin, violin);
    set (part, local::st_cello, cello);
    set (part, local::st_bright, brightness);
    // The swell time goes to the st_attack row and the fade time to st_release.
    set (part, local::st_attack, swell);
    set (part, local::st_release, fade);
    return set (part, local::st_ensemble, ensemble);
}

R& R::reverb (int type, float decay, float mix, float tone, float predelay)
{
    // Effect rows are global, so they go straight to the patch without a part offset, and the
    // block also switches the effect on.
    p.set (row::rv_on, 1);
    p.set (row::rv_type, (float) type);
    p.set (row::rv_decay, decay);
    p.set (row::rv_mix, mix);
    p.set (row::rv_tone, tone);
    p.set (row::rv_predelay, predelay);
    return *this;
}

R& R::phaser (float rate, float depth, float mix, float feedback, int stages)
{
    p.set (row::ph_on, 1);
    p.set (row::ph_rate, rate);
    p.set (row::ph_depth, depth);
    p.set (row::ph_mix, mix);
    p.set (row::ph_feedback, feedback);
    p.set (row::ph_stages, (float) stages);
    return *this;
}

R& R::echo (float time, float feedback, float mix, int mode, float wow, float tone)
{
    p.set (row::ec_on, 1);
    // Sync is cleared so the time argument is read as seconds.
    p.set (row::ec_sync, 0);
    p.set (row::ec_time, time);
    p.set (row::ec_feedback, feedback);
    p.set (row::ec_mix, mix);
    p.set (row::ec_mode, (float) mode);
    p.set (row::ec_wow, wow);
    p.set (row::ec_tone, tone);
    return *this;
}

R& R::trem (int part, float rate, float depth, float stereo, int shape)
{
    set (part, local::trem_on, 1);
    set (part, local::trem_rate, rate);
    set (part, local::trem_depth, depth);
    set (part, local::trem_stereo, stereo);
    return set (part, local::trem_shape, (float) shape);
}

R& R::chorus (int type, float rate, float depth, float mix)
{
    p.set (row::ch_on, 1);
    p.set (row::ch_type, (float) type);
    p.set (row::ch_rate, rate);
    p.set (row::ch_depth, depth);
    p.set (row::ch_mix, mix);
    return *this;
}

R& R::amp (int type, float drive)
{
    p.set (row::dr_on, 1);
    p.set (row::dr_type, (float) type);
    p.set (row::dr_drive, drive);
    return *this;
}

R& R::rotary (int speed, float drive)
{
    p.set (row::ro_on, 1);
    p.set (row::ro_speed, (float) speed);
    p.set (row::ro_drive, drive);
    return *this;
}

R& R::level (int part, float decibels) { return set (part, local::level, decibels); }

R& R::layer()
{
    p.set (row::kb_mode, 1);
    return *this;
}

R& R::split()
{
    // Only the mode changes; the split point stays at whatever value the reset left.
    p.set (row::kb_mode, 2);
    return *this;
}

R& R::split (int note)
{
    p.set (row::kb_mode, 2);
    // The note is stored as the split point, for example 48 or 55 in the layer and split lists.
    p.set (row::kb_split, (float) note);
    return *this;
}

} // namespace factory
} // namespace sv
