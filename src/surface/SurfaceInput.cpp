// How the surface reacts to its inputs: the thirty pots with their pick-up
// rule, the encoder, the buttons with their press, release and hold
// meanings, and the menu. These run on whichever thread delivered the input
// (the surface thread for controller messages, the message thread for the
// editor). They change the surface's atomics, call the host's thread-safe
// setters directly, and post everything that loads patches or changes many
// rows at once to the message thread.

#include "surface/Surface.h"

#include <algorithm>
#include <cmath>

#include "model/Choices.h"
#include "model/PatchLibrary.h"
#include "model/Params.h"
#include "model/Vary.h"
#include "surface/ControllerMessages.h"

namespace sv
{

namespace
{
    // Controller numbers on MIDI channel 15.
    constexpr int kEncoderTurnCc = 25;
    constexpr int kEncoderPushCc = 26;
    // Pots use consecutive controller numbers from here upwards, so controller 75 drives pot 5;
    // pot() ignores any index at or past kNumPots.
    constexpr int kFirstPotCc = 70;
    // SysEx commands from the controller (the byte after F0 7D 42 56).
    constexpr std::uint8_t kHello = 0x10;
    constexpr std::uint8_t kPotReport = 0x11;
    // The command byte sits at index 4, one before this count, and a pot report's positions start
    // at index 5.
    constexpr int kSysExHeaderBytes = 5; // F0 and the four bytes up to the command

    // Pick-up tolerances, in normalised units.
    constexpr float kMovedElsewhere = 2.0f / 127.0f; // the value changed by something other than the pot
    // Pick-up and SCALE catch the value once the pot is within one and a half raw steps of it.
    constexpr float kCatchDistance = 1.5f / 127.0f;  // close enough to catch
    // The much tighter tolerance SCALE uses while its scaled value has not yet reached or passed
    // the pot.
    constexpr float kScaleMeetEpsilon = 0.0001f;

    // Buttons: the controller's numbers.
    enum ButtonId : int
    {
        kFirstSectionButton = 2, // 2..10: UPPER .. SPACE
        kLastSectionButton = 10,
        kRotaryButton = 11,
        kOnOffButton = 12,
        kPageButton = 13,
        kSplitButton = 14,
        kFocusButton = 15,
        kMenuButton = 16,
        kBackButton = 17,
        kPlayButton = 18,
        kSustainButton = 19,
        kSaveButton = 20,
        kOctaveDownButton = 21,
        kOctaveUpButton = 22,
        kVaryButton = 23,
        kUndoButton = 24
    };

    // These speeds index choice::kRotarySpeeds and are what setRotarySpeed is given.
    constexpr int kRotarySlow = 0, kRotaryFast = 1, kRotaryBrake = 2;
    constexpr int kLowestOctave = -2, kHighestOctave = 2;
    // Caps the inner loop of browseStep, so a run of empty categories cannot make one encoder step
    // loop for ever.
    constexpr int kMaxEmptySkips = 16; // browse steps tried while landing in empty categories

    // The row's stored value converted to 0..1 through its ParamInfo, the scale every pick-up
    // comparison uses.
    float normOf (const SurfaceHost& host, int row)
    {
        return toNorm (params()[(size_t) row], host.getValue (row));
    }

    int roundedValue (const SurfaceHost& host, int row)
    {
        return (int) roundHalfAway (host.getValue (row));
    }

    // A part's engine row is part * kPartParams + local::engine; the clamp keeps the result usable
    // as an index into kEngineShort.
    int engineOfPart (const SurfaceHost& host, int part)
    {
        return std::clamp (roundedValue (host, part * kPartParams + local::engine), 0, kNumEngineTypes - 1);
    }

    bool isUserPatch (const PatchIdentity& patch)
    {
        return patch.category == kUserCategory;
    }
} // namespace

// ---- controller messages -------------------------------------------------------

void Surface::handleMessage (const std::uint8_t* data, int size)
{
    // Anything isControllerMessage rejects is dropped here, before any byte is read.
    if (! isControllerMessage (data, size))
        return;

    if (data[0] == 0xF0)
    {
        const auto command = data[kSysExHeaderBytes - 1];
        if (command == kHello)
        {
            // A hello makes the next paint redraw everything rather than only what changed.
            repaintAll = true;
        }
        else if (command == kPotReport)
        {
            // Positions only: the next movement of each pot then has a valid previous position.
            const int end = data[size - 1] == 0xF7 ? size - 1 : size;
            for (int i = kSysExHeaderBytes, p = 0; i < end && p < kNumPots; ++i, ++p)
                setPotRaw (p, data[i] & 0x7F);
        }
        wake();
        return;
    }

    // Only control changes count as input here; SysEx returns above without touching this time.
    lastControllerInput = now();
    const int controller = data[1], value = data[2];
    if (controller == kEncoderTurnCc)
        encoder (64 - value);
    else if (controller == kEncoderPushCc)
    {
        // Only the push counts; the release (63 or below) is ignored.
        if (value > 63)
            encoderClick();
    }
    else if (controller >= kFirstPotCc)
        pot (controller - kFirstPotCc, value);
    else
        button (controller, value > 63);
    wake();
}

// ---- pots ------------------------------------------------------------------------

void Surface::startGesture()
{
    host.beginUndoStep();
}

void Surface::pot (int p, int raw)
{
    if (p < 0 || p >= kNumPots)
        return;
    raw = std::clamp (raw, 0, 127);

    const double at = now();
    // A new undo step begins when a different pot moves or the same one pauses for
    // kPotGesturePauseMs, so one continuous sweep undoes as a single step.
    if (lastPot.load() != p || at - lastPotTime.load() >= kPotGesturePauseMs)
        startGesture();
    lastPot = p;
    lastPotTime = at;
    // The previous raw position is kept for pick-up; pickUp treats a negative one as having no
    // previous position.
    const int old = pots[(size_t) p].raw.exchange (raw);

    const int target = potTarget (p);
    if (target == kPotPatch)
    {
        const int word = browsePosition.load();
        // While browsing by category the pot sweeps the browsed category, otherwise the current
        // patch's category.
        const int category = browseword::indexOf (word) >= 0 && categoryBrowse() ? browseword::categoryOf (word)
                                                                           : host.currentPatch().category;
        const int n = category >= 0 && category < kNumCategories ? PatchLibrary::get().count (category) : 0;
        if (n > 0)
        {
            browseTime = at;
            // Spreads 0..127 over the n patches: with n = 10, raw 64 gives 640/128 = 5 and raw 127
            // gives 9; the min keeps the last index in range.
            browse (category, std::min (n - 1, raw * n / 128), false);
        }
    }
    else if (target == kPotCategory)
    {
        // Steps of 16 raw values per category up to 111, and everything from 112 belongs to the
        // last category: raw 50 gives category 3.
        const int c = raw < 112 ? raw / 16 : kNumCategories - 1;
        browseTime = at;
        // Re-browsing only on a change keeps small jitter within one step from resetting the index
        // to 0 each time.
        if (c != browseCategory() || ! categoryBrowse())
            browse (c, 0, true);
        browsingCategories = true;
    }
    else if (target == kPotPage)
    {
        const int count = (int) pages().size();
        // Same spread as for patches: 5 pages and raw 100 give 500/128 = 3; an empty list clamps
        // to 0.
        const int position = std::clamp (raw * count / 128, 0, std::max (count - 1, 0));
        if (position != pageIndex())
            selectPosition (position);
    }
    else if (target >= 0)
    {
        // Any other negative target does nothing; only row targets go through pick-up.
        pickUp (p, target, raw, old);
        if (p >= kFirstStripPot && p < kFirstStripPot + kNumStripPots)
        {
            // Moving an effect's amount turns that effect on if it was off.
            switchStripOn (p - kFirstStripPot);
            showOverlay ("EFFECTS", {}, kOverlayStrip, p - kFirstStripPot);
        }
        else if (p >= kFirstFrontPot && p < kFirstFrontPot + kNumFrontPots)
        {
            // The overlay title depends on whether the front pots currently act as drawbars.
            showOverlay (queryView().drawbarMode() ? "DRAWBARS" : "FRONT", {}, kOverlayFront, p - kFirstFrontPot);
        }
    }
    wake();
}

bool Surface::potCaught (int p) const
{
    if (p < 0 || p >= kNumPots)
        return false;
    // The record may still speak of the row the pot drove on another page,
    // or of a value something else has changed since: the pot's next move
    // starts a new pick-up in both cases, so it drives nothing directly now.
    const auto& pot = pots[(size_t) p];
    const int row = potTarget (p);
    if (row < 0 || pot.bound.load() != row || ! pot.caught.load())
        return false;
    const float lastSet = pot.lastSet.load();
    // In jump mode a bound pot is always caught; a lastSet below zero means it has written nothing
    // since binding.
    return takeover() == kTakeoverJump || lastSet < 0.0f || std::abs (normOf (host, row) - lastSet) <= kMovedElsewhere;
}

void Surface::pickUp (int p, int row, int raw, int old)
{
    auto& pot = pots[(size_t) p];
    const int rule = takeover();
    const float w = (float) raw / 127.0f;

    // A pot moved onto a different row forgets everything about the old one; only jump mode starts
    // out caught.
    if (pot.bound.load() != row)
    {
        pot.bound = row;
        pot.caught = rule == kTakeoverJump;
        // -1 marks "not yet set" for both lastSet and ref.
        pot.lastSet = -1.0f;
        pot.ref = -1.0f;
    }

    const float cur = normOf (host, row);
    const float lastSet = pot.lastSet.load();
    // Moved means the row now differs from the pot's own last write by more than two steps, for
    // example after a patch load or an edit from elsewhere.
    const bool moved = lastSet >= 0.0f && std::abs (cur - lastSet) > kMovedElsewhere;
    if (rule != kTakeoverJump && moved)
        pot.caught = false;

    // Caught pots and jump mode write the pot's position straight through.
    if (pot.caught.load() || rule == kTakeoverJump)
    {
        setFromPot (p, row, w);
        return;
    }

    const float ref = pot.ref.load();
    // SCALE carries on from its own last output while nothing else has touched the row; otherwise
    // it starts from the row's current value.
    const float start = rule == kTakeoverScale && ref >= 0.0f && ! moved ? ref : cur;
    const float previous = old >= 0 ? (float) old / 127.0f : -1.0f;
    // The product is zero or negative when the previous and new pot positions lie on opposite
    // sides of start or touch it: start 0.5, previous 0.4 and w 0.6 give 0.1 * -0.1, which is
    // below zero.
    const bool crossed = previous >= 0.0f && (w - start) * (previous - start) <= 0.0f;

    if (rule == kTakeoverPickup)
    {
        // Pick-up writes nothing until the pot crosses the value or comes within kCatchDistance of
        // it.
        if (crossed || std::abs (w - start) <= kCatchDistance)
        {
            pot.caught = true;
            setFromPot (p, row, w);
        }
        return;
    }

    // SCALE: move the value proportionally, so that pot and value meet at the
    // end of the pot's travel the pot is moving towards.
    if (crossed)
    {
        pot.caught = true;
        setFromPot (p, row, w);
        return;
    }
    // Without a previous position or a real movement there is no direction to scale in.
    if (previous < 0.0f || raw == old)
        return;

    // Upwards the remaining gap to 1 shrinks with the remaining pot travel: start 0.2, previous
    // 0.5 and w 0.6 give 0.2 + 0.8 * 0.1 / 0.5 = 0.36. Downwards the value shrinks towards 0 in
    // the same way. The divisors are non-zero because w > previous keeps previous below 1, and w <
    // previous keeps it above 0.
    const float scaled = w > previous ? start + (1.0f - start) * (w - previous) / (1.0f - previous)
                                      : start - start * (previous - w) / previous;
    const float d = std::clamp (scaled, 0.0f, 1.0f);
    // Met means the scaled value has reached or passed the pot in the direction of travel.
    const bool met = w > previous ? d <= w : d >= w;
    if (std::abs (d - w) <= (met ? kCatchDistance : kScaleMeetEpsilon))
    {
        pot.caught = true;
        setFromPot (p, row, w);
    }
    else
    {
        // Not caught yet, so the row takes the scaled value and ref remembers it for the next
        // move.
        setFromPot (p, row, d);
    }
}

void Surface::setFromPot (int p, int row, float value)
{
    auto& pot = pots[(size_t) p];
    // ref keeps the value requested, while lastSet keeps the value as stored; the moved test
    // compares against lastSet so that a row's own rounding is not mistaken for an outside change.
    host.setNormalised (row, value, true);
    pot.ref = value;
    pot.lastSet = normOf (host, row); // as stored, after the row's own rounding
}

void Surface::switchStripOn (int strip)
{
    const auto i = (size_t) std::clamp (strip, 0, kNumStripPots - 1);
    // Only an effect that is off and whose amount is above 0.01 gets switched on; an effect
    // already on is left as it is.
    if (host.getValue (kStripOn[i]) < 0.5f && normOf (host, kStripParams[i]) > 0.01f)
        host.setValue (kStripOn[i], 1.0f);
}

// The editor's knob drives rows directly with no pick-up, and passes its own gesture flag to the
// host.
void Surface::guiSetPot (int p, float norm, bool gesture)
{
    if (p < 0 || p >= kNumPots)
        return;
    norm = std::isfinite (norm) ? std::clamp (norm, 0.0f, 1.0f) : 0.0f;

    const double at = now();
    if (lastPot.load() != p || at - lastPotTime.load() >= kPotGesturePauseMs)
        startGesture();
    lastPot = p;
    lastPotTime = at;

    const int target = potTarget (p);
    if (target == kPotPatch)
    {
        // Unlike pot(), this always uses the current patch's category, even while another category
        // is being browsed.
        const int category = host.currentPatch().category;
        const int n = category >= 0 && category < kNumCategories ? PatchLibrary::get().count (category) : 0;
        if (n > 0)
        {
            browseTime = at;
            // lround rounds halves away from zero: 10 patches and norm 0.5 give lround(4.5) = 5.
            browse (category, (int) std::lround (norm * (float) (n - 1)), false);
        }
    }
    else if (target == kPotCategory)
    {
        browseTime = at;
        browse ((int) std::lround (norm * (float) (kNumCategories - 1)), 0, true);
    }
    else if (target == kPotPage)
    {
        const int count = (int) pages().size();
        // With no pages, count - 1 is -1, and the clamp to 0..0 still yields position 0.
        selectPosition (std::clamp ((int) std::lround (norm * (float) (count - 1)), 0, std::max (count - 1, 0)));
    }
    else if (target >= 0)
    {
        host.setNormalised (target, norm, gesture);
        if (p >= kFirstStripPot && p < kFirstStripPot + kNumStripPots)
            switchStripOn (p - kFirstStripPot);
    }
    wake();
}

// ---- encoder ---------------------------------------------------------------------

void Surface::encoder (int steps)
{
    if (steps == 0)
        return;
    switch (mode())
    {
        case kModeNormal:
        case kModeBrowse:
            browseStep (steps);
            break;
        case kModeMenu:
            // The menu cursor stops at the first and last entries instead of wrapping.
            menuRow = std::clamp (menuCursor() + steps, 0, kNumMenuEntries - 1);
            break;
        case kModeSaveDialog:
            // Only a user patch offers OVERWRITE, so for a factory patch the choice stays on SAVE
            // AS NEW.
            if (isUserPatch (host.currentPatch()))
                saveChoice = 1 - saveChoice.load();
            break;
        case kModeAbout:
        default:
            // Any turn leaves the about page.
            screenMode = kModeNormal;
            break;
    }
    wake();
}

void Surface::browseStep (int steps)
{
    auto& library = PatchLibrary::get();
    const int word = browsePosition.load();
    int category, index;
    // A browse word that holds an index continues from that position; otherwise browsing starts at
    // the current patch, clamped into range.
    if (browseword::indexOf (word) >= 0)
    {
        category = browseword::categoryOf (word);
        index = browseword::indexOf (word);
    }
    else
    {
        const auto current = host.currentPatch();
        category = std::clamp (current.category, 0, kNumCategories - 1);
        index = std::max (current.index, 0);
    }

    const int direction = steps > 0 ? 1 : -1;
    for (int s = 0; s < std::abs (steps); ++s)
    {
        // Empty categories are stepped over; all categories empty cannot
        // happen (the factory ones never are), but the count bounds it anyway.
        for (int tries = 0; tries < kMaxEmptySkips; ++tries)
        {
            index += direction;
            // Past the end moves on to the next category's first patch; before the start moves
            // back to the previous category's last patch. An empty category gives an out-of-range
            // index, so the loop tries again and passes over it.
            if (index >= library.count (category))
            {
                category = (category + 1) % kNumCategories;
                index = 0;
            }
            else if (index < 0)
            {
                category = (category + kNumCategories - 1) % kNumCategories;
                index = library.count (category) - 1;
            }
            // A landing inside the category ends this step; otherwise the next try moves on in the
            // same direction.
            if (index >= 0 && index < library.count (category))
                break;
        }
    }

    const double at = now();
    browseTime = at;
    browseModeTime = at;
    browse (category, index, false);
    screenMode = kModeBrowse;
}

void Surface::encoderClick()
{
    switch (mode())
    {
        case kModeNormal:
            // A click on the home screen opens the browser at the current patch without moving.
            browseModeTime = now();
            screenMode = kModeBrowse;
            break;
        case kModeMenu:
            menuAction (menuCursor());
            break;
        case kModeSaveDialog:
        {
            startGesture();
            const auto current = host.currentPatch();
            // Overwrite needs both the OVERWRITE choice and a user patch; anything else saves as
            // new.
            const bool overwrite = saveChoice.load() == 1 && isUserPatch (current);
            screenMode = kModeNormal;
            // The name is captured now, and the save and its overlay run later on the message
            // thread.
            post ([this, name = current.name, overwrite]
                  {
                      if (host.saveCurrentAsUser (name, overwrite))
                          showOverlay ("SAVED", host.currentPatch().name, kOverlayMessage, -1);
                      else
                          showOverlay ("NOT SAVED", "the disk refused", kOverlayMessage, -1);
                  });
            break;
        }
        case kModeBrowse:
        {
            // Taken and ended in one step, so the cycle cannot load it a second time.
            const int word = browsePosition.fetch_and (~browseword::kIndexMask);
            // A click with nothing browsed only closes the browser.
            if (browseword::indexOf (word) >= 0)
                loadBrowsed (browseword::categoryOf (word), browseword::indexOf (word));
            screenMode = kModeNormal;
            break;
        }
        case kModeAbout:
        default:
            screenMode = kModeNormal;
            break;
    }
    wake();
}

// ---- menu --------------------------------------------------------------------------

void Surface::menuAction (int entry)
{
    // Every menu entry opens its own undo step, whether or not it changes anything.
    startGesture();
    // Read before posting, so the copy uses the part that was focused at the click.
    const int focused = focusPart();
    switch (entry)
    {
        case kMenuSavePatch:
            // The cursor starts on OVERWRITE for a user patch, and on SAVE AS NEW otherwise.
            saveChoice = isUserPatch (host.currentPatch()) ? 1 : 0;
            screenMode = kModeSaveDialog;
            break;
        case kMenuInitPatch:
            post ([this] { host.initPatch(); });
            screenMode = kModeNormal;
            showOverlay ("INIT PATCH", "one tine piano to start from", kOverlayMessage, -1);
            break;
        case kMenuCompare:
        {
            // Read once, so the posted toggle and the overlay text describe the same change.
            const bool comparing = host.isComparing();
            post ([this, comparing] { host.setCompare (! comparing); });
            showOverlay ("COMPARE", comparing ? "your edit" : "the patch as stored", kOverlayMessage, -1);
            break;
        }
        case kMenuSwapParts:
            post ([this] { host.swapParts(); });
            showOverlay ("SWAP PARTS", "upper and lower change places", kOverlayMessage, -1);
            break;
        case kMenuCopyPart:
            post ([this, focused] { host.copyPart (focused); });
            showOverlay ("COPY PART",
                         juce::String (kPartNames[(size_t) focused]) + " onto " + kPartNames[(size_t) (1 - focused)],
                         kOverlayMessage, -1);
            break;
        case kMenuVelCurve:
        {
            const int curves = (int) choice::kVelCurves.size();
            // Cycles through the curves and wraps: with 3 curves, curve 2 becomes 0; an
            // out-of-range stored value is clamped first.
            host.setValue (row::kb_velcurve, (float) ((std::clamp (roundedValue (host, row::kb_velcurve), 0, curves - 1) + 1) % curves));
            break;
        }
        case kMenuQuality:
        {
            const bool high = host.isHighQuality();
            post ([this, high] { host.setHighQuality (! high); });
            break;
        }
        case kMenuTakeover:
            // Cycles through the three takeover rules.
            setTakeover ((takeover() + 1) % 3);
            break;
        case kMenuPanic:
            // Panic goes to the host directly instead of being posted.
            host.requestPanic();
            showOverlay ("PANIC", "every voice stopped", kOverlayMessage, -1);
            break;
        case kMenuAbout:
            screenMode = kModeAbout;
            break;
        default:
            break;
    }
}

// ---- buttons --------------------------------------------------------------------------

void Surface::button (int id, bool down)
{
    const double at = now();
    if (down)
        buttonDown (id, at);
    else
        buttonUp (id, at);
    wake();
}

void Surface::buttonDown (int id, double at)
{
    // Every numbered button except undo opens an undo step on press.
    if (id != kUndoButton && id >= kFirstSectionButton && id <= kUndoButton)
        startGesture();

    if (id >= kFirstSectionButton && id <= kLastSectionButton)
    {
        const int s = id - kFirstSectionButton;
        // Pressing the section already shown moves on to its next page.
        if (s == section())
            nextPageInSection();
        else
            selectSection (s);
        // Choosing UPPER or LOWER also moves the focus to that part.
        if (s == kSectionUpper || s == kSectionLower)
            host.setFocus (s == kSectionUpper ? 0 : 1);
        return;
    }

    switch (id)
    {
        // Hold buttons only record the press time; what they do is decided on release in buttonUp.
        case kRotaryButton: rotaryButton.press (at); break;
        case kSplitButton: splitButton.press (at); break;
        case kVaryButton: varyButton.press (at); break;
        case kUndoButton: undoButton.press (at); break;
        case kOnOffButton:
        {
            const auto& list = pages();
            const int index = pageIndex();
            // A page without a switch row (switchParam below zero) ignores the on/off button.
            if (index < 0 || index >= (int) list.size() || list[(size_t) index].switchParam < 0)
                break;
            const auto& page = list[(size_t) index];
            // The switch flips, reading anything below 0.5 as off.
            const bool on = host.getValue (page.switchParam) < 0.5f;
            host.setValue (page.switchParam, on ? 1.0f : 0.0f);
            showOverlay (page.title, on ? "ON" : "OFF", kOverlayMessage, -1);
            break;
        }
        case kPageButton: nextPageInSection(); break;
        case kFocusButton: toggleFocus(); break;
        case kMenuButton:
            // Pressing MENU again closes the menu, and the cursor always starts at the top.
            screenMode = mode() != kModeMenu ? kModeMenu : kModeNormal;
            menuRow = 0;
            break;
        case kBackButton:
            // While a split point is being learned, BACK only cancels the learning.
            if (host.isLearningSplit())
            {
                host.setLearningSplit (false);
                showOverlay ("SPLIT POINT", "left where it was", kOverlayKeyboard, -1);
                break;
            }
            if (mode() != kModeNormal)
                screenMode = kModeNormal;
            else
                overlayUntil = 0.0;
            // Any browse position is dropped, so nothing browsed is loaded later.
            browsePosition.fetch_and (~browseword::kIndexMask);
            break;
        case kPlayButton: cyclePlayPage(); break;
        case kSustainButton: toggleSustain(); break;
        case kSaveButton:
            saveChoice = isUserPatch (host.currentPatch()) ? 1 : 0;
            screenMode = kModeSaveDialog;
            break;
        case kOctaveDownButton: octave (-1); break;
        case kOctaveUpButton: octave (+1); break;
        default: break;
    }
}

namespace
{
    /** A release that takes its press: true for the one caller that may act,
        with longPress telling whether it was held for the hold time. A hold
        action that ran already took the press, and a second release finds
        nothing to take. */
    bool takeRelease (HoldButton& button, double at, bool& longPress)
    {
        const double pressedAt = button.pressedAt.exchange (-1.0);
        if (pressedAt < 0.0)
            return false;
        longPress = at - pressedAt >= Surface::kHoldMs;
        return button.claim();
    }
} // namespace

// Only the four hold buttons act on release; every other button acted on its press.
void Surface::buttonUp (int id, double at)
{
    bool longPress = false;
    switch (id)
    {
        case kRotaryButton:
            if (takeRelease (rotaryButton, at, longPress))
                longPress ? rotaryHold() : toggleRotary();
            break;
        case kSplitButton:
            if (takeRelease (splitButton, at, longPress))
                longPress ? splitHold (at) : cycleKeyboardMode();
            break;
        case kVaryButton:
            if (takeRelease (varyButton, at, longPress))
            {
                // The random seed is drawn on this thread at release and handed to the posted
                // vary.
                const auto seed = (std::uint64_t) juce::Random::getSystemRandom().nextInt64();
                const float amount = longPress ? kVaryBig : kVarySmall;
                post ([this, amount, seed] { host.vary (amount, seed); });
                showOverlay ("VARY", longPress ? "a big step" : "a small step", kOverlayMessage, -1);
            }
            break;
        case kUndoButton:
            if (takeRelease (undoButton, at, longPress))
            {
                // Holding undo redoes instead.
                if (longPress)
                    post ([this] { host.redo(); });
                else
                    post ([this] { host.undo(); });
                showOverlay (longPress ? "REDO" : "UNDO", {}, kOverlayMessage, -1);
            }
            break;
        default:
            break;
    }
}

void Surface::cycleKeyboardMode()
{
    // Steps to the next keyboard mode, wrapping from the last mode back to 0; every mode except
    // single turns the lower part on.
    const int m = (std::clamp (roundedValue (host, row::kb_mode), 0, kNumKeyboardModes - 1) + 1) % kNumKeyboardModes;
    host.setValue (row::kb_mode, (float) m);
    if (m != kSingle)
        host.setValue (row::l_on, 1.0f);
    showOverlay ("KEYBOARD", choice::kModes[(size_t) m], kOverlayKeyboard, -1);
}

void Surface::rotaryHold()
{
    // Holding the rotary button brakes the rotor, whatever speed it had.
    post ([this] { host.setRotarySpeed (kRotaryBrake); });
    showOverlay ("ROTARY", choice::kRotarySpeeds[(size_t) kRotaryBrake], kOverlayRotary, kRotaryBrake);
}

void Surface::splitHold (double at)
{
    // The time the learning started is kept in splitLearnStart.
    splitLearnStart = at;
    host.setLearningSplit (true);
    // Learning a split point forces split mode and an audible lower part.
    if (roundedValue (host, row::kb_mode) != kSplit)
        host.setValue (row::kb_mode, (float) kSplit);
    host.setValue (row::l_on, 1.0f);
    showOverlay ("SPLIT POINT", "play the key where the upper part begins", kOverlayKeyboard, -1);
}

// ---- other actions ----------------------------------------------------------------------

void Surface::toggleFocus()
{
    // The host returns the new focus; anything above 0 counts as the lower part.
    const int part = host.toggleFocus() > 0 ? 1 : 0;
    showOverlay ("FOCUS",
                 juce::String (kPartNames[(size_t) part]) + ": " + kEngineShort[(size_t) engineOfPart (host, part)],
                 kOverlayMessage, -1);
    const int s = section();
    // When UPPER or LOWER is the section shown, it follows the new focus.
    if (s == kSectionUpper || s == kSectionLower)
        selectSection (part == 0 ? kSectionUpper : kSectionLower);
}

void Surface::toggleSustain()
{
    const bool on = host.toggleSustainLatch();
    showOverlay ("SUSTAIN", on ? "held down for you" : "off", kOverlayMessage, -1);
}

void Surface::toggleRotary()
{
    // Fast goes to slow, and slow or brake go to fast, based on the engine's reading rather than
    // the stored row.
    const int speed = host.engineReadings().rotarySpeed == kRotaryFast ? kRotarySlow : kRotaryFast;
    post ([this, speed] { host.setRotarySpeed (speed); });
    showOverlay ("ROTARY", choice::kRotarySpeeds[(size_t) speed], kOverlayRotary, speed);
}

void Surface::octave (int delta)
{
    const int part = focusPart();
    const int row = part * kPartParams + local::octave;
    // Octave shifts stop at -2 and +2: pressing up at +2 leaves +2.
    const int o = std::clamp (roundedValue (host, row) + delta, kLowestOctave, kHighestOctave);
    host.setValue (row, (float) o);
    // Positive octaves get a plus sign; zero and negatives are shown as they are.
    showOverlay (juce::String ("OCTAVE ") + kPartNames[(size_t) part], (o > 0 ? "+" : "") + juce::String (o),
                 kOverlayMessage, -1);
}

void Surface::cyclePlayPage()
{
    // Moves to the next play page and shows its name for the focused part.
    currentPlayPage = nextPlayPage (playPage());
    showOverlay (juce::String ("PLAY ") + kPartNames[(size_t) focusPart()], kPlayPageNames[(size_t) playPage()],
                 kOverlayMessage, -1);
}

} // namespace sv
