/*
 * Builds the instrument's editor window: an on-screen keyboard with octave buttons, the fixed-size
 * front panel (Content) holding the stage, screens, knobs, buttons, keys and patch browser, and
 * the window that scales that panel and drives it. A 16 ms timer asks the pacer for a step;
 * advance() then moves the stage on every step and runs Content::tick() once per kRefreshPeriod.
 * tick() refreshes every child, eases the section underline, decays the page pulse and the meters,
 * and repaints only the regions that change. Content remembers what it last showed (section, page,
 * focus, organ, second lines), so a change repaints once and a steady state does not. The editor
 * installs its look-and-feel before building Content, and on closing stops the timer and destroys
 * Content before releasing it.
 */
#include "ui/SorvaneEditor.h"

#include <cmath>

#include "model/Choices.h"
#include "model/ParamText.h"
#include "model/Params.h"
#include "model/Settings.h"
#include "surface/Pages.h"
#include "surface/Surface.h"
#include "ui/Theme.h"

namespace sv
{

namespace
{
// The stage (sunset and part cards) fills y 54..270, so the opaque panel image is drawn from here
// down, kPanelHeight units tall.
constexpr int kPanelTop = 270;    // the panel image starts under the stage
constexpr int kPanelHeight = 650;
constexpr int kSideWidth = 12;

constexpr int kRotaryFast = 1; // EngineReadings::rotarySpeed: 0 slow, 1 fast, 2 brake

// Part 0 is coral; every other part number is sea.
const juce::Colour partColour (int part) { return part == 0 ? theme::coral : theme::sea; }

// The lower-case engine names the FOCUS button's second line uses.
const std::array<const char*, kNumEngineTypes> kEngineLower { "tine", "reed", "organ", "mallets", "clav", "strings" };
// Indexed only through choiceAt on row::kb_mode, which keeps the index inside this array.
const std::array<const char*, kNumKeyboardModes> kModeNames { "SINGLE", "LAYER", "SPLIT" };

// Rounds the host's float value to the nearest whole choice and clamps it into 0..count-1, so the
// result can index a table of count entries: 2.6 with count 3 rounds to 3 and clamps to 2, and
// -0.4 gives 0.
int choiceAt (EditorHost& host, int row, int count)
{
    return juce::jlimit (0, count - 1, (int) std::lround (host.getValue (row)));
}

// An absent setting gives the fallback, so a missing or unreadable settings file behaves like a
// first run.
juce::String readSetting (EditorHost& host, const juce::String& name, const juce::String& fallback)
{
    return settings::read (host.settingsFile(), name).value_or (fallback);
}
} // namespace

// ============================================================================
KeysPanel::KeysPanel (EditorHost& host)
    : keyboard (host.onScreenKeyboard(), juce::MidiKeyboardComponent::horizontalKeyboard),
      octDown (host, "OCT -", 0),
      octUp (host, "OCT +", 0)
{
    // The 88 keys of a piano (A0 up, see showLowestKey), played on channel 1; the vertical click
    // position scales the velocity, and the keyboard never takes the focus
    // from the editor's shortcuts.
    keyboard.setScrollButtonsVisible (false);
    showLowestKey();
    keyboard.setVelocity (0.85f, true);
    keyboard.setMidiChannel (1);
    // Middle C (note 60) is labelled C4.
    keyboard.setOctaveForMiddleC (4);
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, theme::ivory);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xFF0B0A09));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0xFF8A8172));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, theme::coral.withAlpha ((juce::uint8) 0x29));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, theme::coral.withAlpha ((juce::uint8) 0xCC));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colour (0xFF7A7264));
    addAndMakeVisible (keyboard);

    octDown.onClick = [this] { octaveDown(); };
    octUp.onClick = [this] { octaveUp(); };
    addAndMakeVisible (octDown);
    addAndMakeVisible (octUp);
}

void KeysPanel::octaveDown()
{
    // Below 34 a step down lands on 21 (A0) rather than going under it; otherwise it drops 12,
    // then is capped at 48. Examples: 33 gives 21, 45 gives 33, 21 stays 21, 72 gives 60 and then
    // 48.
    lowest = lowest < 34 ? 21 : lowest - 12;
    lowest = juce::jmin (lowest, 48);
    showLowestKey();
}

void KeysPanel::octaveUp()
{
    // Clamping into 9..36 before adding 12 keeps the result within 21..48: 21 gives 33, 36 gives
    // 48, and 48 stays 48. From 48 (C3) the 36 white keys shown end exactly at C8, note 108, the
    // top of the available range.
    lowest = juce::jmin (juce::jmax (lowest, 9), 36) + 12;
    showLowestKey();
}

void KeysPanel::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A2617), 0.0f, 0.0f, juce::Colour (0xFF22160D), 0.0f,
                                             area.getHeight(), false));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (area.reduced (0.5f), 12.0f, 1.0f);
}

void KeysPanel::resized()
{
    // The inner area is the panel less a 14-unit margin left and right and 10 top and bottom; the
    // two octave buttons stack in its left column. With the 1412 x 122 bounds layOut gives: a
    // 1384, bw 86, b 102, half 51, so OCT - is 86 x 43 at y 14 and OCT + is 86 x 43 at y 65.
    const int a = juce::jmax (getWidth() - 28, 0);
    const int bw = juce::jmin (a, 86);
    const int b = juce::jmax (getHeight() - 20, 0);
    const int half = b / 2;
    octDown.setBounds (14, 14, bw, juce::jmax (half - 8, 0));
    octUp.setBounds (14, half + 14, bw, juce::jmax (b - half - 8, 0));
    int gap = 12;
    // On a panel too narrow for the 12-unit gap the gap shrinks so the keyboard width is never
    // negative; bw never exceeds a, so the gap stays at zero or above.
    if (a - bw - gap < 0)
        gap = a - bw;
    // At the usual width kw is 1384 - 86 - 12 = 1286, about 35.7 units per white key, and the
    // keyboard starts at x 112.
    const int kw = a - bw - gap;
    keyboard.setKeyWidth ((float) kw / 36.0f); // 36 white keys fill the width
    keyboard.setBounds (bw + gap + 14, 10, kw, b);
    // A new key width can move the visible range, so the lowest key is set again after it.
    showLowestKey();
}

void KeysPanel::showLowestKey()
{
    // Without scroll buttons the framework's keyboard always starts at the
    // bottom of its range, so the range starts at the lowest key shown; the
    // keys below it cannot be reached on screen either way.
    keyboard.setAvailableRange (lowest, 108);
    keyboard.setLowestVisibleKey (lowest);
}

// ============================================================================
SorvaneEditor::Content::Content (EditorHost& editorHost)
    : header (editorHost),
      sunset (editorHost),
      parts (editorHost),
      encoder (editorHost),
      keysPanel (editorHost),
      browser (editorHost),
      host (editorHost)
{
    // Content always keeps this design size; the editor fits it to the window with a transform, so
    // every coordinate below is in design units.
    setSize (kWidth, kHeight);
    auto& surface = host.controlSurface();

    addAndMakeVisible (header);
    sunset.setOpaque (true);
    addAndMakeVisible (sunset);
    addAndMakeVisible (parts);

    // Screen numbers 0..15 follow the placement in layOut: 0 the page screen, 1..12 the knob
    // screens, 13 and 14 the mile and patch screens, 15 the menu screen.
    for (int i = 0; i < 16; ++i)
    {
        oleds[(size_t) i] = std::make_unique<OledView> (host, i);
        addAndMakeVisible (*oleds[(size_t) i]);
    }

    // Diameters by pot: 0 is 58, 1..12 are 54, 13..14 are 40, 15..19 are 46, 20..29 are 50. Pots
    // 13 and 14 sit beside screens 13 and 14 and draw no label.
    for (int pot = 0; pot < 30; ++pot)
    {
        const int diameter = pot == 0 ? 58 : pot <= 12 ? 54 : pot <= 14 ? 40 : pot <= 19 ? 46 : 50;
        const bool label = pot != 13 && pot != 14;
        knobs[(size_t) pot] = std::make_unique<KnobView> (host, pot, diameter, label);
        addAndMakeVisible (*knobs[(size_t) pot]);
    }
    // One theme section per strip pot, read by i, so kNumStripPots may not exceed these five
    // entries.
    const std::array<int, 5> stripSections { 4, 5, 5, 7, 8 };
    for (int i = 0; i < kNumStripPots; ++i)
    {
        auto& knob = *knobs[(size_t) (kFirstStripPot + i)];
        knob.labelOverride = kStripNames[(size_t) i];
        knob.knobColour = theme::section (stripSections[(size_t) i]);
    }
    // A starting colour only: updateFrontColours, forced at the end of the constructor, gives pots
    // 9..12 the focus part's colour.
    for (int pot = 9; pot <= 12; ++pot)
        knobs[(size_t) pot]->knobColour = theme::coral;

    for (int i = 0; i < kNumSections; ++i)
    {
        // Section i's button is lit while the control surface shows section i; the surface is
        // captured by reference and read each time the button refreshes.
        auto button = std::make_unique<PanelButton> (host, kSectionNames[(size_t) i], i + 2,
                                                     [&surface, i] { return surface.section() == i; });
        button->ledColour = theme::section (i);
        addAndMakeVisible (*button);
        sectionButtons[(size_t) i] = std::move (button);
    }

    // Adds a button and stores it under its Named slot, so later code reaches it as
    // namedButtons[id].
    auto named = [this] (Named id, std::unique_ptr<PanelButton> button) {
        addAndMakeVisible (*button);
        namedButtons[(size_t) id] = std::move (button);
    };
    named (rotaryButton, std::make_unique<PanelButton> (
                             host, "ROTARY", 11,
                             [this] { return host.getValue (row::ro_on) > 0.5f && host.engineReadings().rotarySpeed == kRotaryFast; },
                             "slow / fast, hold: brake"));
    namedButtons[rotaryButton]->ledColour = theme::section (6);
    named (compareButton, std::make_unique<PanelButton> (host, "COMPARE", 0, [this] { return host.isComparing(); },
                                                         "hear the stored patch"));
    namedButtons[compareButton]->onClick = [this] { host.setCompare (! host.isComparing()); };
    // Lit when the current page has a switch parameter (switchParam of 0 or more) whose value is
    // above 0.5; an out-of-range page index or a page without one leaves it dark.
    named (onOffButton, std::make_unique<PanelButton> (host, "ON / OFF", 12, [this, &surface] {
               const auto& pages = surface.pages();
               const int index = surface.pageIndex();
               if (index < 0 || index >= (int) pages.size())
                   return false;
               const int row = pages[(size_t) index].switchParam;
               return row >= 0 && host.getValue (row) > 0.5f;
           }));
    named (pageButton, std::make_unique<PanelButton> (host, "PAGE", 13, nullptr, "next in section"));
    named (playButton, std::make_unique<PanelButton> (host, "PLAY", 18));
    named (menuButton, std::make_unique<PanelButton> (host, "MENU", 16));
    named (backButton, std::make_unique<PanelButton> (host, "BACK", 17));
    named (splitButton, std::make_unique<PanelButton> (host, "SPLIT", 14, [this] {
               // Lit in LAYER or SPLIT mode, and also while the instrument waits for a split key
               // to be played.
               return choiceAt (host, row::kb_mode, kNumKeyboardModes) != kSingle || host.isLearningSplit();
           }));
    namedButtons[splitButton]->ledColour = theme::section (2);
    // Lit while part 1 has the focus.
    named (focusButton, std::make_unique<PanelButton> (host, "FOCUS", 15, [this] { return host.focusPart() == 1; }));

    const std::array<const char*, 6> performLabels { "SUSTAIN", "SAVE", "OCT -", "OCT +", "VARY", "UNDO" };
    const std::array<const char*, 6> performLines { "the pedal, held for you", "name and keep it", "the part in focus",
                                                    "the part in focus", "hold for more", "hold to redo" };
    // The perform buttons take ids 19..24 in the order of performLabels; only SUSTAIN gets a lamp
    // function, here the latched pedal.
    for (int i = 0; i < 6; ++i)
    {
        std::function<bool()> lit;
        if (i == 0)
            lit = [this] { return host.isSustainLatched(); };
        auto button = std::make_unique<PanelButton> (host, performLabels[(size_t) i], 19 + i, lit, performLines[(size_t) i]);
        addAndMakeVisible (*button);
        performButtons[(size_t) i] = std::move (button);
    }
    // SAVE opens the browser in save mode instead of whatever the button would do by itself.
    performButtons[1]->onClick = [this] { openBrowser (true); };
    performButtons[4]->ledColour = theme::flamingo;

    addAndMakeVisible (encoder);
    // Both start hidden: setKeysVisible shows the keys and open() shows the browser.
    addChildComponent (keysPanel);
    addChildComponent (browser);

    // Clicks and wheels the content wires itself.
    oleds[13]->onClick = [this] { openBrowser (false); };
    oleds[14]->onClick = [this] { openBrowser (false); };
    oleds[0]->onWheel = [this] (float delta) { wheelOverPageScreen (delta); };
    sunset.onClick = [this] { openBrowser (false); };
    parts.onClick = [this] (int part) { focusPartFromCard (part); };
    header.onBrowse = [this] { openBrowser (false); };
    header.onSave = [this] { openBrowser (true); };
    header.onToggleKeys = [this] { setKeysVisible (! keysVisible(), true); };
    // Back from the browser the panel takes the focus again, so the editor's shortcuts reach it.
    browser.onClose = [this] { grabKeyboardFocus(); };
    setWantsKeyboardFocus (true);

    layOut();
    renderPanelImages();

    // Remembered animation states start where the instrument is now, so
    // opening the window neither slides the underline nor flashes a page.
    sectionShown = surface.section();
    pageShown = surface.pageIndex();
    playPageShown = surface.playPage();
    // Matches the section buttons' x in layOut (32 + 110 per section), so the underline starts
    // under the current button: section 3 starts at 362.
    underline = 32.0f + 110.0f * (float) sectionShown;
    const auto readings = host.outputReadings();
    // Meters start at the present peak instead of rising from zero.
    meters = readings.peak;

    // Only the stored text "1" shows the keys; save is false because this merely restores the
    // setting.
    setKeysVisible (readSetting (host, "keysVisible", "0") == "1", false);
    // Forced so colours and second lines are set whatever the remembered values hold, and the
    // first tick fills the screens and knobs before the window first paints.
    updateFrontColours (true);
    updateSecondLines (true);
    tick();
}

void SorvaneEditor::Content::layOut()
{
    header.setBounds (0, 0, 1440, 54);
    sunset.setBounds (0, 54, 940, 216);
    parts.setBounds (940, 54, 500, 216);

    // Nine section buttons 104 wide, 110 apart from x 32; the underline's 32 + 110 * section rule
    // depends on this spacing.
    for (int i = 0; i < 9; ++i)
        sectionButtons[(size_t) i]->setBounds (32 + 110 * i, 292, 104, 36);
    namedButtons[rotaryButton]->setBounds (1034, 292, 182, 36);
    namedButtons[compareButton]->setBounds (1224, 292, 184, 36);
    namedButtons[playButton]->setBounds (1250, 330, 94, 22);

    auto placeOled = [this] (int i, int x, int y) {
        auto& oled = *oleds[(size_t) i];
        // A screen is its pixel grid (128 columns by getRows() rows, each pixelScale units) plus a
        // bezel on every side.
        const int w = juce::roundToInt (128.0f * oled.getPixelScale()) + 2 * OledView::kBezel;
        const int h = juce::roundToInt ((float) oled.getRows() * oled.getPixelScale()) + 2 * OledView::kBezel;
        oled.setBounds (x, y, w, h);
    };
    // A page knob sits under its screen, as wide as it.
    auto knobUnder = [this] (int pot, int screen) {
        const auto& oled = *oleds[(size_t) screen];
        const int y = oled.getY() + juce::roundToInt ((float) oled.getRows() * oled.getPixelScale()) + 16;
        knobs[(size_t) pot]->setBounds (oled.getX(), y, oled.getWidth(), 86);
    };

    placeOled (0, 32, 352);
    knobs[0]->setBounds (32, 408, 172, 86);
    namedButtons[onOffButton]->setBounds (32, 506, 172, 32);
    namedButtons[pageButton]->setBounds (32, 546, 172, 36);
    // Screens 1..4 sit in the top row at x 228, 414, 600 and 786; screens 5..8 sit below them at y
    // 496.
    for (int i = 1; i <= 4; ++i)
        placeOled (i, 228 + 186 * (i - 1), 352);
    for (int i = 5; i <= 8; ++i)
        placeOled (i, 228 + 186 * (i - 5), 496);
    placeOled (9, 986, 352);
    placeOled (10, 1172, 352);
    placeOled (11, 986, 496);
    placeOled (12, 1172, 496);
    for (int pot = 1; pot <= 12; ++pot)
        knobUnder (pot, pot);

    placeOled (15, 32, 664);
    encoder.setBounds (214, 668, 68, 68);
    namedButtons[menuButton]->setBounds (294, 666, 82, 32);
    namedButtons[backButton]->setBounds (294, 706, 82, 32);
    placeOled (13, 400, 664);
    knobs[13]->setBounds (546, 665, 46, 44);
    placeOled (14, 400, 716);
    knobs[14]->setBounds (546, 717, 46, 44);
    // The five strip pots 15..19 sit 76 apart from x 616: 616, 692, 768, 844, 920.
    for (int pot = 15; pot <= 19; ++pot)
        knobs[(size_t) pot]->setBounds (616 + 76 * (pot - 15), 662, 72, 78);
    namedButtons[splitButton]->setBounds (616, 746, 184, 34);
    namedButtons[focusButton]->setBounds (808, 746, 184, 34);

    const std::array<juce::Point<int>, 6> perform { { { 1020, 664 }, { 1152, 664 }, { 1284, 664 },
                                                      { 1020, 714 }, { 1152, 714 }, { 1284, 714 } } };
    for (size_t i = 0; i < perform.size(); ++i)
        performButtons[i]->setBounds (perform[i].x, perform[i].y, 124, 42);

    // The front row: pots 20..29 sit 128 apart from x 124, the last at 1276, across y 806..898.
    for (int pot = 20; pot <= 29; ++pot)
        knobs[(size_t) pot]->setBounds (124 + 128 * (pot - 20), 806, 124, 92);
    // When shown, the keys panel (y 792..914) lies over the front row of knobs; setKeysVisible
    // brings it in front of them.
    keysPanel.setBounds (14, 792, 1412, 122);
    // The browser spans the whole content so its overlay can cover everything.
    browser.setBounds (0, 0, kWidth, kHeight);
}

void SorvaneEditor::Content::renderPanelImages()
{
    // A fixed seed gives the same grain each run; both images draw from this one generator in
    // order, so changing the speck count or the draw order changes the side grain too.
    juce::Random random (4711); // the same grain every time

    // Opaque (RGB): drawn 31 times a second in parts, a plain copy is the cheapest.
    panelImage = juce::Image (juce::Image::RGB, kWidth, kPanelHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (panelImage);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF15222A), 0.0f, 0.0f, juce::Colour (0xFF0D161A), 0.0f,
                                                 (float) kPanelHeight, false));
        g.fillAll();

        // 24000 one-unit specks, each white at up to 1.6 % alpha.
        for (int i = 0; i < 24000; ++i)
        {
            // Drawn in this order: alpha, x, y.
            const float alpha = random.nextFloat() * 0.016f;
            const int x = random.nextInt (kWidth);
            const int y = random.nextInt (kPanelHeight);
            g.setColour (juce::Colours::white.withAlpha (alpha));
            g.fillRect (x, y, 1, 1);
        }

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        // A darker outline drawn 1.5 units below the lighter rim line gives the panel's edge a
        // bevel.
        g.drawRoundedRectangle ({ 14.0f, 11.5f, 1412.0f, 630.0f }, 14.0f, 2.0f);
        g.setColour (juce::Colour (0xFF27373E));
        g.drawRoundedRectangle ({ 14.0f, 10.0f, 1412.0f, 630.0f }, 14.0f, 1.0f);

        // Engraved grooves, each with a faint highlight one unit below or right.
        const auto groove = juce::Colours::black.withAlpha ((juce::uint8) 0x73);
        const auto light = juce::Colours::white.withAlpha ((juce::uint8) 0x08);
        auto vertical = [&] (int x, int y, int h) {
            g.setColour (groove);
            g.fillRect (x, y, 1, h);
            g.setColour (light);
            g.fillRect (x + 1, y, 1, h);
        };
        auto horizontal = [&] (int x, int y, int w) {
            g.setColour (groove);
            g.fillRect (x, y, w, 1);
            g.setColour (light);
            g.fillRect (x, y + 1, w, 1);
        };
        // Vertical grooves divide the upper columns and the lower row's groups; horizontal ones
        // run under the top two screen rows.
        for (int x : { 216, 972, 1350 })
            vertical (x, 66, 302);
        for (int y : { 376, 522 })
            horizontal (28, y, 1384);
        for (int x : { 388, 604, 1006 })
            vertical (x, 388, 124);
    }

    // Transparent (ARGB) and one strip, drawn once at the left edge and mirrored at the right in
    // paintOverChildren.
    sideImage = juce::Image (juce::Image::ARGB, kSideWidth, kHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sideImage);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5D3B22), 0.0f, 0.0f, juce::Colour (0xFF2F1D10),
                                                 (float) kSideWidth, 0.0f, false));
        g.fillAll();
        // 70 strokes 60..320 units long, each bending 1.5 units either side as it runs down.
        for (int i = 0; i < 70; ++i)
        {
            // Drawn in this order: x, alpha, y, length.
            const float x = random.nextFloat() * (float) kSideWidth;
            const float alpha = 0.25f + random.nextFloat() * 0.3f;
            const float y = random.nextFloat() * (float) kHeight;
            const float length = 60.0f + random.nextFloat() * 260.0f;
            juce::Path grain;
            grain.startNewSubPath (x, y);
            grain.cubicTo (x + 1.5f, y + 0.33f * length, x - 1.5f, y + 0.66f * length, x + 0.5f, y + length);
            g.setColour (juce::Colour (0xFF1C1108).withAlpha (alpha));
            g.strokePath (grain, juce::PathStrokeType (0.6f));
        }
    }
}

void SorvaneEditor::Content::setKeysVisible (bool visible, bool save)
{
    keysPanel.setVisible (visible);
    // The browser is raised again afterwards, so the keys never come up over an open browser.
    if (visible)
        keysPanel.toFront (false);
    if (browser.isVisible())
        browser.toFront (false); // the browser stays over everything
    header.setKeysVisible (visible);
    if (save)
        settings::write (host.settingsFile(), "keysVisible", visible ? "1" : "0"); // a failed write is ignored
}

void SorvaneEditor::Content::openBrowser (bool saveMode)
{
    // Raised first so the browser opens over the keys panel even if that was brought forward
    // later.
    browser.toFront (false);
    browser.open (saveMode);
}

// Finds the unbroken run of pages that share the current page's section and steps one page within
// it. Example: page sections 0,0,1,1,1,2 at index 3 give first 2 and last 4; wheeling up selects
// 2, and wheeling up at 2 clamps back to 2, so nothing is selected.
void SorvaneEditor::Content::wheelOverPageScreen (float delta)
{
    auto& surface = host.controlSurface();
    const auto& pages = surface.pages();
    const int index = surface.pageIndex();
    if (index < 0 || index >= (int) pages.size())
        return;
    const int section = pages[(size_t) index].section;
    int first = index, last = index;
    while (first > 0 && pages[(size_t) (first - 1)].section == section)
        --first;
    while (last + 1 < (int) pages.size() && pages[(size_t) (last + 1)].section == section)
        ++last;
    // Upwards goes back a page, downwards on; no wrap at either end.
    const int target = juce::jlimit (first, last, index + (delta > 0.0f ? -1 : 1));
    if (target != index)
        surface.selectPosition (target);
}

void SorvaneEditor::Content::focusPartFromCard (int part)
{
    // A card click both focuses the part and selects the section with the same number: part 0
    // selects section 0, part 1 selects section 1.
    host.setFocus (part);
    host.controlSurface().selectSection (part);
}

bool SorvaneEditor::Content::focusIsOrgan() const
{
    // Any focus other than 0 counts as part 1; the engine row is the part's block start plus
    // local::engine, and only the drawbar engine counts as organ.
    const int part = host.focusPart() == 0 ? 0 : 1;
    return choiceAt (host, part * kPartParams + local::engine, kNumEngineTypes) == kDrawbar;
}

int SorvaneEditor::Content::currentPageIndex() const
{
    return host.controlSurface().pageIndex();
}

// Recolours only when the focus part or its organ state changed, unless forced. With an organ in
// focus, front pots 0..8 take the nine drawbar colours and the rest the part's colour; otherwise
// pot 0 is coral, 1 sea, 2..4 the part's colour and the rest section 8's colour.
void SorvaneEditor::Content::updateFrontColours (bool force)
{
    const int focus = host.focusPart() == 0 ? 0 : 1;
    const bool organ = focusIsOrgan();
    if (! force && focus == focusShown && organ == organShown)
        return;
    focusShown = focus;
    organShown = organ;

    const auto own = partColour (focus);
    for (int f = 0; f < kNumFrontPots; ++f)
    {
        juce::Colour colour;
        if (organ)
            colour = f < 9 ? theme::drawbarColour (f) : own;
        else
            colour = f == 0 ? theme::coral : f == 1 ? theme::sea : f <= 4 ? own : theme::section (8);
        knobs[(size_t) (kFirstFrontPot + f)]->knobColour = colour;
    }
    for (int pot = 9; pot <= 12; ++pot)
        knobs[(size_t) pot]->knobColour = own;
    // This region holds the FRONT / DRAWBARS caption and its two-line description, which
    // paintCaptions picks by the organ state.
    repaint (20, 800, 110, 60);
}

void SorvaneEditor::Content::updateSecondLines (bool force)
{
    // Builds the SPLIT button's second line: the split-learning prompt, or the mode name with the
    // split key's note in SPLIT mode, else a hint to hold the button.
    juce::String split;
    if (host.isLearningSplit())
    {
        split = "play the split key";
    }
    else
    {
        const int mode = choiceAt (host, row::kb_mode, kNumKeyboardModes);
        split = kModeNames[(size_t) mode];
        if (mode == kSplit)
            split << "  at " << noteName ((int) std::lround (host.getValue (row::kb_split))) << ",  hold to set";
        else
            split << ",  hold to set a split";
    }
    const int focus = host.focusPart() == 0 ? 0 : 1;
    const int engine = choiceAt (host, focus * kPartParams + local::engine, kNumEngineTypes);
    const juce::String focusLine = juce::String (focus == 0 ? "upper" : "lower") + ":  " + kEngineLower[(size_t) engine];

    // Unchanged text leaves both buttons alone, so the per-refresh call costs no repaint.
    if (! force && split == splitText && focusLine == focusText)
        return;
    splitText = split;
    focusText = focusLine;
    auto& splitButtonRef = *namedButtons[splitButton];
    auto& focusButtonRef = *namedButtons[focusButton];
    splitButtonRef.setSubText (split);
    focusButtonRef.setSubText (focusLine);
    focusButtonRef.ledColour = partColour (focus);
    splitButtonRef.ledColour = theme::section (2);
    splitButtonRef.repaint();
    focusButtonRef.repaint();
}

void SorvaneEditor::Content::tickStage (double dt)
{
    // Under the open browser's panel the sky moves unseen; repainting it
    // would repaint the panel over it at the stage's rate as well.
    sunset.setCoveredArea (sunset.getLocalArea (&browser, browser.opaqueArea()));
    sunset.tick (dt);
    parts.tick (dt);
}

void SorvaneEditor::Content::tick()
{
    auto& surface = host.controlSurface();

    for (auto& oled : oleds)
        oled->refresh();
    // Colours are updated before the knobs refresh, so the knobs pick up a new colour in the same
    // refresh.
    updateFrontColours (false);
    for (auto& knob : knobs)
        knob->refresh();
    for (auto& button : sectionButtons)
        button->refresh();
    for (auto& button : namedButtons)
        button->refresh();
    for (auto& button : performButtons)
        button->refresh();
    header.refresh();

    // The browser repaints only what changed: the whole of it, over the
    // whole window, at this rate would keep the message thread busy enough
    // to drop the musician's clicks and keys.
    if (browser.isVisible())
        browser.refreshFromOutside();

    const int section = surface.section();
    // Page knobs 1..8 take the current section's colour on every refresh, with no check for a
    // change.
    for (int pot = 1; pot <= 8; ++pot)
        knobs[(size_t) pot]->knobColour = theme::section (section);

    // The underline eases towards its section, 30 % of the gap per refresh.
    const float target = 32.0f + 110.0f * (float) section;
    const float before = underline;
    // From 32 to 142 (a gap of 110) the underline moves to 65, then 88.1, and so on, snapping to
    // the target once within 0.3; the repaint covers only the thin strip it is drawn in at y 331.
    if (std::abs (underline - target) > 0.3f)
        underline += (target - underline) * 0.3f;
    else
        underline = target;
    if (underline != before)
        repaint (20, 328, 1000, 8);

    const int page = currentPageIndex();
    const int playPage = surface.playPage();
    // The pulse restarts on a page or section change but not on a play-page change.
    if (page != pageShown || section != sectionShown)
        pulse = 1.0f;
    if (page != pageShown || section != sectionShown || playPage != playPageShown)
    {
        pageShown = page;
        sectionShown = section;
        playPageShown = playPage;
        // The caption row (y 326..358) and the page dots near y 598 show the page, section and
        // play page.
        repaint (0, 326, 1440, 32);
        repaint (20, 590, 200, 20);
    }
    if (pulse > 0.0f)
    {
        // The pulse falls 20 % per refresh: 0.8 raised to 18 is about 0.018, under 0.02, so
        // eighteen refreshes after a change it drops to zero on the next. The repainted region
        // covers screens 1..8, where paintCaptions draws the tint.
        pulse = pulse < 0.02f ? 0.0f : pulse * 0.8f;
        repaint (218, 344, 750, 292);
    }

    // Meters jump up to a new peak and fall back by 14 % per refresh.
    const auto readings = host.outputReadings();
    for (size_t c = 0; c < 2; ++c)
        meters[c] = readings.peak[c] > meters[c] ? readings.peak[c] : meters[c] * 0.86f;
    repaint (1360, 348, 52, 290);

    updateSecondLines (false);
}

void SorvaneEditor::Content::paint (juce::Graphics& g)
{
    // The panel image is opaque and covers everything below the stage.
    g.setColour (theme::bg);
    // Only the strip above the panel is filled, since the opaque panel image covers everything
    // below kPanelTop.
    g.fillRect (0, 0, kWidth, kPanelTop);
    g.drawImageAt (panelImage, 0, kPanelTop);
    paintCaptions (g);
    paintMeters (g);
}

void SorvaneEditor::Content::paintCaptions (juce::Graphics& g)
{
    auto& surface = host.controlSurface();
    // Clamped so the section can index kSectionNames and theme::section even if the surface
    // reports one out of range.
    const int section = juce::jlimit (0, kNumSections - 1, surface.section());
    const auto sectionColour = theme::section (section);
    const int focus = host.focusPart() == 0 ? 0 : 1;
    const bool organ = focusIsOrgan();

    const auto& pages = surface.pages();
    const int index = surface.pageIndex();
    // An out-of-range page index leaves the page name empty.
    const juce::String pageName = index >= 0 && index < (int) pages.size() ? pages[(size_t) index].title : "";

    auto caption = [&g] (const juce::String& text, int x, int y, juce::Colour colour) {
        g.setFont (theme::caps (9.0f));
        g.setColour (colour);
        g.drawText (text, x, y, 600, 14, juce::Justification::centredLeft, false);
    };
    const auto strong = [] (juce::Colour c) { return c.withAlpha ((juce::uint8) 0xD9); };

    caption ("PAGE", 32, 334, theme::textFaint);
    caption (juce::String (kSectionNames[(size_t) section]) + "  /  " + pageName, 228, 334, strong (sectionColour));
    const int playPage = juce::jlimit (0, kNumPlayPages - 1, surface.playPage());
    caption ("PLAY  " + juce::String (focus == 0 ? "UPPER" : "LOWER") + "   /   " + kPlayPageNames[(size_t) playPage], 986,
             334, strong (partColour (focus)));
    caption ("OUT", 1364, 334, theme::textFaint);
    caption ("MENU", 32, 648, theme::textFaint);
    caption ("MILE  &  PATCH", 400, 648, theme::textFaint);
    caption ("EFFECTS", 616, 648, theme::textFaint);
    caption ("PERFORM", 1020, 648, theme::textFaint);
    caption (organ ? "DRAWBARS" : "FRONT", 32, 806, organ ? strong (partColour (focus)) : theme::textFaint);

    g.setFont (theme::font (10.0f, false));
    g.setColour (theme::textFaint.withAlpha ((juce::uint8) 0xCC));
    g.drawFittedText (organ ? "the organ in\nfocus, 16' to 1'" : "levels, tone,\ntremolo, master", 32, 824, 88, 30,
                      juce::Justification::topLeft, 2);

    // One dot per page of the section, centred under the left column.
    int count = 0, position = 0;
    // Counts the section's pages and the current one's place among them; if the current page is
    // not in the section, the first dot is highlighted.
    for (int i = 0; i < (int) pages.size(); ++i)
        if (pages[(size_t) i].section == section)
        {
            if (i == index)
                position = count;
            ++count;
        }
    for (int j = 0; j < count; ++j)
    {
        g.setColour (j == position ? sectionColour : theme::text.withAlpha ((juce::uint8) 0x26));
        // Dots 7 wide and 14 apart starting at 118 - 7 * count; three pages put them at x 97, 111
        // and 125.
        g.fillEllipse ((float) (118 - 7 * count + 14 * j), 598.0f, 7.0f, 7.0f);
    }

    g.setColour (sectionColour);
    g.fillRoundedRectangle (underline, 331.0f, 104.0f, 2.5f, 1.25f);

    if (pulse > 0.01f)
    {
        // The pulse tints the area of screens 1..8 at no more than 10 % alpha while it fades.
        g.setColour (sectionColour.withAlpha (pulse * 0.1f));
        g.fillRoundedRectangle (220.0f, 346.0f, 746.0f, 288.0f, 10.0f);
    }
}

void SorvaneEditor::Content::paintMeters (juce::Graphics& g)
{
    auto drawOut = [&g] (juce::Rectangle<float> box, float level) {
        g.setColour (theme::groove);
        g.fillRoundedRectangle (box, 3.0f);
        // Levels map to decibels (floored at 0.00001, -100 dB), and -48..0 dB fills the bar from
        // empty to full: a level of 0.5 is about -6 dB and fills about 0.875, while 0.001 (-60 dB)
        // leaves only the groove.
        const float db = 20.0f * std::log10 (juce::jmax (level, 0.00001f));
        const float n = juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f);
        if (n <= 0.0f)
            return;
        // Sea at the bottom turns to sun three quarters up and to danger at the top.
        juce::ColourGradient gradient (theme::sea, 0.0f, box.getBottom(), theme::danger, 0.0f, box.getY(), false);
        gradient.addColour (0.75, theme::sun);
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (box.withTop (box.getBottom() - n * box.getHeight()), 3.0f);
    };
    drawOut ({ 1364.0f, 352.0f, 18.0f, 250.0f }, meters[0]);
    drawOut ({ 1390.0f, 352.0f, 18.0f, 250.0f }, meters[1]);

    // The LIMIT lamp lights when the output limiter reports a reduction above 0.02.
    const bool limiting = host.outputReadings().limiterReduction > 0.02f;
    g.setColour (limiting ? theme::danger : theme::groove);
    g.fillEllipse (1382.0f, 610.0f, 8.0f, 8.0f);
    g.setFont (theme::caps (7.5f));
    g.setColour (theme::textFaint);
    g.drawText ("LIMIT", 1364, 620, 44, 12, juce::Justification::centred, false);
}

void SorvaneEditor::Content::paintOverChildren (juce::Graphics& g)
{
    // The wooden cheeks stand over everything, the right one mirrored.
    g.drawImageAt (sideImage, 0, 0);
    // Scaling x by -1 flips the image to the left of the origin; moving it by kWidth puts it at
    // the right edge, mirrored.
    g.drawImageTransformed (sideImage, juce::AffineTransform::scale (-1.0f, 1.0f).translated ((float) kWidth, 0.0f));
}

// ============================================================================
double SorvaneEditor::chooseScale (const std::optional<juce::String>& stored,
                                   const std::optional<juce::Rectangle<int>>& displayUserArea)
{
    // A stored scale is trimmed and parsed; empty, unparsable or non-finite text, and any result
    // of zero or below, falls back to fitting the primary display. Example: "1.25" is taken as
    // 1.25, then clamped.
    double s = 0.0;
    if (stored.has_value())
    {
        const auto text = stored->trim();
        s = text.getDoubleValue();
        // Text that is no number, or "nan" / "inf", counts as no stored scale.
        if (! std::isfinite (s) || text.isEmpty())
            s = 0.0;
    }
    if (s <= 0.0)
    {
        if (displayUserArea.has_value())
        {
            // Room for the window's frame and the desktop's panels.
            const double w = (displayUserArea->getWidth() - 40) / (double) kWidth;
            const double h = (displayUserArea->getHeight() - 90) / (double) kHeight;
            s = juce::jmin (1.0, w, h);
        }
        else
        {
            s = 1.0;
        }
    }
    // Every result, stored or fitted, ends within kMinScale..kMaxScale.
    return juce::jlimit (kMinScale, kMaxScale, s);
}

SorvaneEditor::SorvaneEditor (juce::AudioProcessor& processor, EditorHost& editorHost)
    : juce::AudioProcessorEditor (processor), host (editorHost)
{
    // The framework resolves fonts by name through the default look-and-feel,
    // so this one is the default too while the window is open.
    setLookAndFeel (&lookAndFeel.get());
    // Replaced only if another look-and-feel is the default; the typeface cache is cleared so
    // fonts resolved through the earlier default are looked up again.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
        juce::Typeface::clearTypefaceCache();
    }

    content = std::make_unique<Content> (host);
    addAndMakeVisible (*content);

    // Without a primary display userArea stays empty and chooseScale falls back to 1 (then
    // clamps).
    std::optional<juce::Rectangle<int>> userArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    const double scale = chooseScale (settings::read (host.settingsFile(), "editorScale"), userArea);

    setResizable (true, true);
    // The resize limits follow the scale bounds, and a fixed aspect ratio keeps resized windows
    // proportional to the design size.
    setResizeLimits (juce::roundToInt (kWidth * kMinScale), juce::roundToInt (kHeight * kMinScale),
                     juce::roundToInt (kWidth * kMaxScale), juce::roundToInt (kHeight * kMaxScale));
    getConstrainer()->setFixedAspectRatio ((double) kWidth / (double) kHeight);
    setSize (juce::roundToInt (kWidth * scale), juce::roundToInt (kHeight * scale));

    // Claimed here and once more when the editor first shows (claimOnceShowing).
    host.controlSurface().claimController();
    // The pacer counts from the high-resolution millisecond counter; the timer then polls it every
    // 16 ms.
    pacer.start (juce::Time::getMillisecondCounterHiRes());
    startTimer (16);
}

SorvaneEditor::~SorvaneEditor()
{
    // Stopped first so no tick runs while the editor is torn down.
    stopTimer();
    // A resize by the user is remembered for the next opening; a failed write is ignored.
    settings::write (host.settingsFile(), "editorScale", juce::String (getWidth() / (double) kWidth, 3));
    // Content and its children are destroyed while the look-and-feel they use is still set.
    content.reset();
    setLookAndFeel (nullptr);
    // The last editor to close hands the default back before the shared
    // look-and-feel goes; another editor still open keeps its fonts.
    if (lookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void SorvaneEditor::paint (juce::Graphics& g)
{
    // Only the letter-box bars: the content covers the rest (the framework
    // does not leave out a scaled child by itself).
    if (content != nullptr)
    {
        // The whole pixels the scaled content covers; an edge pixel it covers
        // in part keeps the background under it.
        const auto covered = content->getLocalBounds().toFloat().transformedBy (content->getTransform());
        // Left and top round up and right and bottom round down, so only pixels the content covers
        // completely are left out: content spanning x 10.4..1450.6 leaves out 11..1450.
        const int left = (int) std::ceil (covered.getX()), top = (int) std::ceil (covered.getY());
        const int right = (int) std::floor (covered.getRight()), bottom = (int) std::floor (covered.getBottom());
        if (right > left && bottom > top)
            g.excludeClipRegion ({ left, top, right - left, bottom - top });
    }
    g.fillAll (theme::bg);
}

void SorvaneEditor::resized()
{
    if (content == nullptr)
        return;
    // One scale for both axes, the smaller ratio, and the spare room split evenly on both sides: a
    // window twice the design width and 1.5 times its height gets scale 1.5 and a horizontal
    // offset of a quarter of the design width.
    const float c = juce::jmin ((float) getWidth() / (float) kWidth, (float) getHeight() / (float) kHeight);
    content->setBounds (0, 0, kWidth, kHeight);
    content->setTransform (juce::AffineTransform::scale (c).translated (((float) getWidth() - kWidth * c) / 2.0f,
                                                                          ((float) getHeight() - kHeight * c) / 2.0f));
}

void SorvaneEditor::timerCallback()
{
    const double dt = pacer.next (juce::Time::getMillisecondCounterHiRes());
    // A negative step from the pacer means this timer call advances nothing.
    if (dt >= 0.0)
        advance (dt);
}

void SorvaneEditor::keepKeyboardFocus()
{
    // Keys reach the shortcuts only through a focused component inside the
    // editor, but a window that becomes active focuses itself (the
    // standalone's window does), so keys would stop at it. While the active
    // window has focused nothing more particular, the panel takes the focus;
    // a host's or the standalone's own control keeps it, and an inactive
    // window is never made active for this.
    if (! isShowing())
        return;
    auto* peer = getPeer();
    if (peer == nullptr || ! peer->isFocused())
        return;
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == getTopLevelComponent())
        content->grabKeyboardFocus();
}

void SorvaneEditor::advance (double dt)
{
    // Each step counts between 1 and 100 ms, so a long stall moves animations at most 0.1 s at
    // once.
    dt = juce::jlimit (0.001, 0.1, dt);
    keepKeyboardFocus();
    content->tickStage (dt);
    refreshAccumulator += dt;
    if (refreshAccumulator >= kRefreshPeriod)
    {
        // Reset to zero rather than reduced by a period, so time past a period is dropped and
        // content ticks at most once per timer call.
        refreshAccumulator = 0.0;
        content->tick();
    }
}

bool SorvaneEditor::keyPressed (const juce::KeyPress& key)
{
    // The browser's own keys (typing a name, its arrows) are not shortcuts.
    if (content->browser.isVisible())
        return false;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    // Matched by key code: with Ctrl held, X11 delivers control characters
    // as the text character, but the key code is still the letter.
    const juce::juce_wchar letter = code >= 0 && code < 0x80 ? juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code) : 0;

    // Command (Ctrl outside macOS) with Z undoes; adding Shift redoes.
    if (mods.isCommandDown() && letter == 'Z')
    {
        if (mods.isShiftDown())
            host.redo();
        else
            host.undo();
        return true;
    }

    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
    {
        // With any modifier held the arrows are passed on, not used.
        if (! plain)
            return false;
        host.stepPatch (code == juce::KeyPress::rightKey ? 1 : -1);
        return true;
    }

    // These letters act whatever modifiers are held; Command+Z was already taken above.
    switch (letter)
    {
        case 'B': content->openBrowser (false); return true;
        case 'F': host.controlSurface().toggleFocus(); return true;
        case 'K': content->setKeysVisible (! content->keysVisible(), true); return true;
        case 'R': host.controlSurface().toggleRotary(); return true;
        default: return false;
    }
}

void SorvaneEditor::claimOnceShowing()
{
    // Claims the controller once per editor, on the first time it is showing; claimedOnShow is
    // never reset.
    if (! claimedOnShow && isShowing())
    {
        claimedOnShow = true;
        host.controlSurface().claimController();
    }
}

void SorvaneEditor::parentHierarchyChanged()
{
    // A new parent can make the editor show without a visibility change, so both hooks check.
    claimOnceShowing();
}

void SorvaneEditor::visibilityChanged()
{
    claimOnceShowing();
}

} // namespace sv
