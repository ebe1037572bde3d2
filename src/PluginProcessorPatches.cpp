// The processor's side of patches: storing values, loading and stepping
// patches, the edited/compare state, saving user patches and host programs.

#include "PluginProcessor.h"

#include "model/PatchLibrary.h"
#include "surface/Surface.h"

namespace
{
const sv::ParamInfo& rowInfo (int index) { return sv::params()[(size_t) index]; }

// Two values count as different when they are further apart than this share
// of the row's range (at least 1e-4), so float noise never marks a patch edited.
bool differs (int index, float a, float b)
{
    // Example: a row ranging 0..10 gets a tolerance of 0.001, while a row ranging 0..0.5 is raised
    // to the floor of 1 and gets 0.0001.
    const auto& info = rowInfo (index);
    const float tolerance = std::max (std::abs (info.maxValue - info.minValue), 1.0f) * 0.0001f;
    return std::abs (a - b) > tolerance;
}

int categorySize (int category)
{
    return sv::PatchLibrary::get().count (category);
}
} // namespace

float SorvaneProcessor::sanitisedValue (int index, float value) const
{
    return sv::sanitise (rowInfo (index), value);
}

void SorvaneProcessor::setValue (int index, float value)
{
    // An index outside the rows is ignored silently, here and in the other setters that check it.
    if (index < 0 || index >= sv::kNumParams)
        return;
    auto* param = params[(size_t) index];
    // Unlike setEditedValue, this neither tries neighbouring floats through exactNorm nor skips a
    // value that is already set, so every call notifies the host.
    const float norm = param->convertTo0to1 (sanitisedValue (index, value));
    param->beginChangeGesture();
    param->setValueNotifyingHost (norm);
    param->endChangeGesture();
}

// The norm is mapped through the row's own fromNorm, then sanitised, then converted back with the
// parameter's mapping. The two mappings need not agree. With gesture false, a caller that already
// holds beginEditGesture/endEditGesture can send many steps inside one gesture.
void SorvaneProcessor::setNormalised (int index, float norm, bool gesture)
{
    if (index < 0 || index >= sv::kNumParams)
        return;
    auto* param = params[(size_t) index];
    const float value = sanitisedValue (index, sv::fromNorm (rowInfo (index), norm));
    if (gesture)
        param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    if (gesture)
        param->endChangeGesture();
}

void SorvaneProcessor::beginEditGesture (int row)
{
    if (row >= 0 && row < sv::kNumParams)
        params[(size_t) row]->beginChangeGesture();
}

void SorvaneProcessor::endEditGesture (int row)
{
    if (row >= 0 && row < sv::kNumParams)
        params[(size_t) row]->endChangeGesture();
}

void SorvaneProcessor::setStoredValue (int index, float value)
{
    // The index is not checked here, so callers must pass a row in 0..kNumParams-1.
    auto* param = params[(size_t) index];
    const float norm = param->convertTo0to1 (sanitisedValue (index, value));
    // A row whose normalised value moves by no more than 1e-7 is not rewritten, so a load notifies
    // the host only for rows that change. No gesture is opened.
    if (std::abs (norm - param->getValue()) > 1.0e-7f)
        param->setValueNotifyingHost (norm);
}

void SorvaneProcessor::setRotarySpeed (int speed)
{
    // Speeds outside 0..2 are clamped, so 5 becomes 2.
    setValue (sv::row::ro_speed, (float) juce::jlimit (0, 2, speed));
    engine.rotaryOverrideReset = true;
}

void SorvaneProcessor::joinControllerLinkOnce()
{
    // A live instance joins the controller link at its first tick, or when
    // its editor opens if that comes first, rather than when built: a
    // processor made only to describe the plug-in (the build writes the
    // plug-in's metadata that way, hosts scan it) never runs a message loop
    // nor opens an editor, so it never scans ports or claims the controller.
    if (runtime == Runtime::live && ! joinedControllerLink)
    {
        // The flag is set before acquiring, so a later tick or editor opening never joins a second
        // time.
        joinedControllerLink = true;
        surface->joinLink (sv::ControllerLink::acquire());
    }
}

void SorvaneProcessor::timerCallback()
{
    joinControllerLinkOnce();

    // A program change may load a patch and clear the history, so it runs before the flush below,
    // which then records only edits made after it.
    applyMidiProgramChange();

    // exchange takes the learned split and clears it in one step, so each learned key is applied
    // once; -1 means none is waiting.
    const int learned = engine.learnedSplit.exchange (-1);
    if (learned >= 0)
        setValue (sv::row::kb_split, (float) learned);

    // The flush comes after the split write, so a learned split lands in the undo history in this
    // same tick.
    flushUndoHistory();

    bool anyDiffers = false;
    // The scan stops at the first row that differs. The rotary speed never makes a patch edited.
    for (int i = 0; i < sv::kNumParams && ! anyDiffers; ++i)
        anyDiffers = i != sv::row::ro_speed && differs (i, getValue (i), referenceValues[(size_t) i]);

    if (anyDiffers)
    {
        // Touching a control while comparing leaves compare mode with the new values.
        comparing = false;
        edited = true;
    }
    else
    {
        edited = false;
    }
}

void SorvaneProcessor::loadPatchData (const sv::Patch& patch, int category, int index)
{
    // Not undoable: the history starts afresh from the loaded sound.
    beginFreshHistory();
    for (int i = 0; i < sv::kNumParams; ++i)
        setStoredValue (i, patch.values[(size_t) i]);
    finishFreshHistory();
    // The reference holds the sanitised patch values, the same ones the rows received, so the next
    // timer tick finds no difference and the patch reads as unedited.
    for (int i = 0; i < sv::kNumParams; ++i)
        referenceValues[(size_t) i] = sanitisedValue (i, patch.values[(size_t) i]);

    engine.rotaryOverrideReset = true;

    {
        const juce::ScopedLock sl (currentLock);
        // These four fields are read together under currentLock by current, stepPatch and
        // saveCurrentAsUser, so a reader never sees a name paired with another patch's index.
        currentName = patch.name;
        currentCategory = category;
        currentIndex = index;
        currentFile = patch.file;
    }

    // The surface edits a part that plays: the lower one when the upper is off,
    // the upper one in single mode or when the lower is off.
    if (patch.values[sv::row::u_on] < 0.5f)
        focus = 1;
    else if (patch.values[sv::row::l_on] < 0.5f || patch.values[sv::row::kb_mode] < 0.5f)
        focus = 0;

    edited = false;
    comparing = false;
    ++patchGeneration;
}

void SorvaneProcessor::loadPatch (int category, int index)
{
    if (category < 0 || category >= sv::kNumCategories)
        return;
    auto& library = sv::PatchLibrary::get();
    const int count = library.count (category);
    if (count <= 0)
        return;

    // A clamped index loads the nearest patch: with 5 patches, index 9 loads index 4.
    index = juce::jlimit (0, count - 1, index);
    const auto patch = library.copy (category, index);
    if (category < sv::kNumFactoryCategories)
        currentProgram = library.byCategory[(size_t) category][(size_t) index];
    loadPatchData (patch, category, index);
}

bool SorvaneProcessor::applyMidiProgramChange()
{
    const int request = pendingProgram.exchange (-1, std::memory_order_acquire);
    if (request < 0)
        return false;
    // A request packs bank*128 + number: 130 is bank 1, number 2, which loads user patch 2. Other
    // banks are ignored, but the request still counts as taken.
    const int bank = request / 128, number = request % 128;
    if (bank == 0)
        setCurrentProgram (number); // ignores a number past the factory patches
    else if (bank == 1 && number < sv::PatchLibrary::get().count (sv::kUserCategory))
        loadPatch (sv::kUserCategory, number);
    return true;
}

void SorvaneProcessor::stepPatch (int delta)
{
    int category, index;
    {
        const juce::ScopedLock sl (currentLock);
        category = juce::jlimit (0, sv::kNumCategories - 1, currentCategory);
        // A current index of -1 (INIT, or an unknown user file) steps forward to index 0 of its
        // category.
        index = std::max (-1, currentIndex);
    }

    // The 600-attempt limit ends the search without loading anything when every category is empty.
    for (int attempt = 0; attempt < 600; ++attempt)
    {
        const int size = categorySize (category);
        index += delta;
        // Example: in a category of 3 patches at index 2, delta +1 gives 3, which moves to index 0
        // of the next category. If that category is empty, the next attempt moves on again.
        if (index >= size)
        {
            category = (category + 1) % sv::kNumCategories;
            index = 0;
        }
        else if (index < 0)
        {
            category = (category + sv::kNumCategories - 1) % sv::kNumCategories;
            // Stepping back into an empty category gives -1, which fails the test below, so the
            // next attempt goes one category further back.
            index = categorySize (category) - 1;
        }

        if (categorySize (category) > 0 && index >= 0)
        {
            loadPatch (category, index);
            return;
        }
    }
}

void SorvaneProcessor::initPatch()
{
    sv::Patch patch;
    patch.init();
    patch.name = "INIT";
    // Category 0 with index -1 names no library patch, so stepping from INIT starts at the first
    // patch of category 0.
    loadPatchData (patch, 0, -1);
}

void SorvaneProcessor::setCompare (bool on)
{
    if (on == comparing.load())
        return;

    // Its own undo step: undoing a compare gives the edit back.
    beginUndoStep();
    if (on)
    {
        // The edit is saved in editBuffer before the reference is written over it. Leaving compare
        // writes it back. While comparing, the rows equal the reference, so the timer shows the
        // patch as unedited.
        for (int i = 0; i < sv::kNumParams; ++i)
            editBuffer[(size_t) i] = getValue (i);
        for (int i = 0; i < sv::kNumParams; ++i)
            params[(size_t) i]->setValueNotifyingHost (
                params[(size_t) i]->convertTo0to1 (sanitisedValue (i, referenceValues[(size_t) i])));
    }
    else
    {
        for (int i = 0; i < sv::kNumParams; ++i)
            params[(size_t) i]->setValueNotifyingHost (
                params[(size_t) i]->convertTo0to1 (sanitisedValue (i, editBuffer[(size_t) i])));
    }
    comparing = on;
}

bool SorvaneProcessor::saveCurrentAsUser (const juce::String& requestedName, bool overwrite)
{
    sv::Patch patch;
    juce::File file;
    int category;
    {
        const juce::ScopedLock sl (currentLock);
        category = currentCategory;
        file = currentFile;
    }
    patch.category = category;
    for (int i = 0; i < sv::kNumParams; ++i)
        patch.values[(size_t) i] = getValue (i);

    auto name = requestedName.trim();
    // A blank name becomes "Untitled". A longer name is cut to kPatchNameLength characters.
    name = name.isEmpty() ? juce::String ("Untitled") : name.substring (0, sv::kPatchNameLength);

    auto& library = sv::PatchLibrary::get();
    juce::File target;
    // Only a patch the library lists, directly in the user folder, is ever overwritten.
    if (overwrite && category == sv::kUserCategory && file != juce::File() && file.existsAsFile()
        && file.getParentDirectory() == sv::PatchLibrary::userFolder() && library.userIndexOfFile (file) >= 0)
    {
        target = file;
    }
    else
    {
        auto taken = [&library] (const juce::String& candidate)
        {
            const juce::ScopedLock sl (library.lock);
            for (const auto& p : library.user)
                if (p.name.equalsIgnoreCase (candidate))
                    return true;
            return false;
        };
        // Names compare without regard to case: if "Bass" is taken, "Bass 2", "Bass 3" and so on
        // up to "Bass 999" are tried. If all of them are taken, the name stays as given. The check
        // runs only when no overwrite happens.
        if (taken (name))
        {
            for (int n = 2; n <= 999; ++n)
            {
                const auto candidate = name + " " + juce::String (n);
                if (! taken (candidate))
                {
                    name = candidate;
                    break;
                }
            }
        }
    }
    patch.name = name;

    const int index = library.saveUser (patch, target);
    // A negative index means the save failed, and the current patch is left untouched.
    if (index < 0)
        return false;

    juce::File savedFile;
    {
        const juce::ScopedLock sl (library.lock);
        // The index is checked against the list under the library lock. If it is past the end,
        // savedFile stays empty.
        if (index < (int) library.user.size())
            savedFile = library.user[(size_t) index].file;
    }
    {
        const juce::ScopedLock sl (currentLock);
        currentName = name;
        currentCategory = sv::kUserCategory;
        currentIndex = index;
        currentFile = savedFile;
    }

    // The saved values become the reference, so the new patch reads as unedited.
    for (int i = 0; i < sv::kNumParams; ++i)
        referenceValues[(size_t) i] = getValue (i);
    edited = false;
    ++patchGeneration;
    return true;
}

void SorvaneProcessor::refreshCurrentFromLibrary()
{
    const juce::ScopedLock sl (currentLock);
    if (currentCategory != sv::kUserCategory || currentFile == juce::File())
        return;

    auto& library = sv::PatchLibrary::get();
    const int found = library.userIndexOfFile (currentFile);
    // A file the library no longer lists loses its index and path, so it stops counting as a
    // library patch and can no longer be overwritten.
    if (found < 0)
    {
        currentIndex = -1;
        currentFile = juce::File();
    }
    else
    {
        currentIndex = found;
        currentName = library.name (sv::kUserCategory, found);
    }
    ++patchGeneration;
}

SorvaneProcessor::CurrentPatch SorvaneProcessor::current() const
{
    const juce::ScopedLock sl (currentLock);
    return { currentName, currentCategory, currentIndex, currentFile };
}

int SorvaneProcessor::getNumPrograms()
{
    // At least one program is reported, even with no factory patches.
    return std::max (1, (int) sv::PatchLibrary::get().factory.size());
}

const juce::String SorvaneProcessor::getProgramName (int program)
{
    const auto& factory = sv::PatchLibrary::get().factory;
    if (factory.empty())
        return {};
    const auto& patch = factory[(size_t) juce::jlimit (0, (int) factory.size() - 1, program)];
    return juce::String (sv::kCategoryShort[(size_t) patch.category]) + " - " + patch.name;
}

void SorvaneProcessor::setCurrentProgram (int program)
{
    const auto& library = sv::PatchLibrary::get();
    if (program < 0 || program >= (int) library.factory.size())
        return;
    currentProgram = program;

    const auto& patch = library.factory[(size_t) program];
    const auto& members = library.byCategory[(size_t) patch.category];
    const auto found = std::find (members.begin(), members.end(), program);
    // A program missing from its category's list falls back to position 0.
    const int position = found == members.end() ? 0 : (int) (found - members.begin());
    loadPatchData (patch, patch.category, position);
}
