#pragma once

// The instrument's window: a picture of the hardware panel, played with the
// mouse. One content panel is laid out on a fixed canvas of 1440 x 920
// units and scaled uniformly into the window, centred and letter-boxed. From
// top to bottom it holds the header strip, the stage (sunset and part cards),
// the control panel (16 OLED screens, 30 knobs, the encoder and 24 buttons),
// the on-screen keyboard and, over everything, the patch browser.
//
// The window reaches the instrument only through EditorHost, never the
// processor itself. A 16 ms timer animates the stage on every tick and
// refreshes the panel about 31 times a second. Message thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "ui/EditorHost.h"
#include "ui/HeaderStrip.h"
#include "ui/PanelWidgets.h"
#include "ui/PartsView.h"
#include "ui/PatchBrowser.h"
#include "ui/SorvaneLookAndFeel.h"
#include "ui/SunsetView.h"

namespace sv
{

/** The wooden panel with the on-screen keyboard: two octave buttons and a
    piano keyboard on the instrument's keyboard state, 36 white keys wide. */
class KeysPanel : public juce::Component
{
public:
    explicit KeysPanel (EditorHost& host);

    /** The lowest key shown, always 21..48 (A0 to C3). */
    int getLowestKey() const noexcept { return lowest; }
    void octaveDown();
    void octaveUp();

    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }
    PanelButton& getOctaveDownButton() noexcept { return octDown; }
    PanelButton& getOctaveUpButton() noexcept { return octUp; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void showLowestKey();

    juce::MidiKeyboardComponent keyboard;
    PanelButton octDown, octUp;
    int lowest = 36;

    JUCE_DECLARE_NON_COPYABLE (KeysPanel)
};

/** Paces the editor's timer when the message thread falls behind. The
    framework then runs one timer callback after another (each painting what
    the last asked for), and the window's clicks, drags and keys wait behind
    them for as long as that lasts. A callback that comes late rests, doing
    and repainting nothing, which leaves the thread a period's gap for the
    musician's input; the one after it ticks whatever its timing, and the
    animation catches up from the clock. On time, every callback ticks. */
class TickPacer
{
public:
    /** A callback arriving this much later than the last one is late: two
        and a half of the editor timer's 16 ms periods. */
    static constexpr double kLateMs = 40.0;

    /** Starts counting time from nowMs. */
    void start (double nowMs) noexcept
    {
        lastMs = nowMs;
        resting = false;
    }

    /** At a callback at nowMs: the seconds to advance by, or a negative
        number when this callback rests. */
    double next (double nowMs) noexcept
    {
        const double interval = nowMs - lastMs;
        if (interval > kLateMs && ! resting)
        {
            resting = true; // the time still counts: the next callback advances by all of it
            return -1.0;
        }
        resting = false;
        lastMs = nowMs;
        return interval / 1000.0;
    }

private:
    double lastMs = 0.0;
    bool resting = false;
};

class SorvaneEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kWidth = 1440, kHeight = 920;
    static constexpr double kMinScale = 0.55, kMaxScale = 1.6;
    /** The panel's refresh period in seconds (about 31 Hz). */
    static constexpr double kRefreshPeriod = 0.032258064;

    using Header = HeaderStrip;

    /** The design canvas and everything on it. */
    class Content : public juce::Component
    {
    public:
        explicit Content (EditorHost& host);

        /** Shows or hides the keyboard panel, lights the KEYS chip, and with
            save remembers the choice in the settings file. */
        void setKeysVisible (bool visible, bool save);
        bool keysVisible() const { return keysPanel.isVisible(); }

        /** The panel's periodic refresh (about 31 Hz). */
        void tick();
        /** The stage's animation (every timer tick). */
        void tickStage (double dt);

        void openBrowser (bool saveMode);

        // The pieces, for the window and for tests.
        Header header;
        SunsetView sunset;
        PartsView parts;
        std::array<std::unique_ptr<OledView>, 16> oleds;
        std::array<std::unique_ptr<KnobView>, 30> knobs;
        std::array<std::unique_ptr<PanelButton>, 9> sectionButtons;
        std::array<std::unique_ptr<PanelButton>, 6> performButtons; // SUSTAIN, SAVE, OCT -, OCT +, VARY, UNDO
        EncoderView encoder;
        enum Named
        {
            rotaryButton,
            compareButton,
            onOffButton,
            pageButton,
            playButton,
            menuButton,
            backButton,
            splitButton,
            focusButton,
            kNumNamed
        };
        std::array<std::unique_ptr<PanelButton>, kNumNamed> namedButtons;
        KeysPanel keysPanel;
        PatchBrowser browser;

        // Animated state, read by tests.
        float underlineX() const noexcept { return underline; }
        float pagePulse() const noexcept { return pulse; }
        float meter (int channel) const noexcept { return meters[(size_t) juce::jlimit (0, 1, channel)]; }

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;

    private:
        void layOut();
        void renderPanelImages();
        void wheelOverPageScreen (float delta);
        void focusPartFromCard (int part);
        bool focusIsOrgan() const;
        int currentPageIndex() const;
        void updateFrontColours (bool force);
        void updateSecondLines (bool force);
        void paintCaptions (juce::Graphics& g);
        void paintMeters (juce::Graphics& g);

        EditorHost& host;
        juce::Image panelImage, sideImage;
        float underline = 0.0f;
        bool organShown = false;
        int focusShown = -1;
        int pageShown = 0, sectionShown = 0, playPageShown = 0;
        float pulse = 0.0f;
        std::array<float, 2> meters {};
        juce::String splitText, focusText;

        JUCE_DECLARE_NON_COPYABLE (Content)
    };

    SorvaneEditor (juce::AudioProcessor& processor, EditorHost& host);
    ~SorvaneEditor() override;

    Content& getContent() noexcept { return *content; }

    /** The window's scale: a stored scale when it is a finite number above
        0, else the primary display's user area (less room for the window's
        frame) capped at 1, else 1; always clamped to 0.55..1.6. */
    static double chooseScale (const std::optional<juce::String>& stored,
                               const std::optional<juce::Rectangle<int>>& displayUserArea);

    /** One timer tick of dt seconds (clamped to 0.001..0.1): the panel
        takes the keyboard focus if its active window has focused nothing
        else, the stage animates, and the panel refreshes once a refresh
        period has passed. */
    void advance (double dt);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    void claimOnceShowing();
    void keepKeyboardFocus();

    /** Hears when the editor or any window around it is shown: the
        standalone adds the editor to its window first and shows the window
        afterwards, which the editor itself is not told about. */
    struct ShowWatcher : juce::ComponentMovementWatcher
    {
        explicit ShowWatcher (SorvaneEditor& e) : juce::ComponentMovementWatcher (&e), editor (e) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { editor.claimOnceShowing(); }
        void componentVisibilityChanged() override { editor.claimOnceShowing(); }
        SorvaneEditor& editor;
    };

    EditorHost& host;
    // One look-and-feel for every open editor of the process: it is also the
    // default (fonts are resolved through the default), so it must live
    // until the last editor closes, not just this one.
    juce::SharedResourcePointer<SorvaneLookAndFeel> lookAndFeel;
    std::unique_ptr<Content> content;
    juce::TooltipWindow tooltipWindow { this, 700 };
    bool claimedOnShow = false;
    ShowWatcher showWatcher { *this };
    TickPacer pacer;
    double refreshAccumulator = 0.0; // seconds

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneEditor)
};

} // namespace sv
