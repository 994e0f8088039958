// The drive card's controls and its transfer-curve thumbnail, dragged or typed for the amount.
#include "ui/widgets/sound/DriveCard.h"
#include "dsp/DriveShaper.h"
#include "processor/ValueText.h"
#include "ui/shell/Header.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/widgets/common/CardKit.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
constexpr double kThumbnailPixelsPerUnit = 200.0;
// The curve's peak sits kCurveHeight of the plot's height from the centre line. In the card's 126
// px thumbnail the plot is 118 px tall, so a peak of ±1 lands about 53 px above or below the
// centre.
constexpr float kCurveHeight = 0.45f; // the curve's peak reaches 90 % of the plot's height
// The rate each picture shaper is prepared at. At this rate one 110 Hz cycle is 801 samples,
// because 88200 / 110 is about 801.8 and it is truncated.
constexpr double kPictureRate = 88200.0;

// Non-finite input maps to mode 0. Anything else is rounded and then clamped to 0..2, so 1.6 gives
// 2, 5 gives 2 and -1 gives 0.
int clampedMode (float modeValue) { return std::isfinite (modeValue) ? juce::jlimit (0, 2, juce::roundToInt (modeValue)) : 0; }
// Keeps the amount inside the shaper's own range, 0..kMaxDriveDb. NaN or infinity gives 0 dB.
float finiteDrive (float driveDb) { return std::isfinite (driveDb) ? juce::jlimit (0.0f, dsp::DriveShaper::kMaxDriveDb, driveDb) : 0.0f; }

// Builds a fresh shaper on every call, so no filter or anti-aliasing state from an earlier picture
// or readout carries into this one.
dsp::DriveShaper pictureShaper (float driveDb, float modeValue)
{
    dsp::DriveShaper s;
    s.prepare (kPictureRate);
    s.setModeNow (clampedMode (modeValue));
    s.setDriveDb (finiteDrive (driveDb));
    return s;
}
} // namespace

float driveTransfer (float driveDb, float modeValue, float x)
{
    // The shaper itself, held at x: its anti-aliasing difference then reads the static curve.
    auto s = pictureShaper (driveDb, modeValue);
    // The first call's output is thrown away. It only loads the shaper's history with x, so the
    // second call sees the same input twice.
    s.process (x);
    return s.process (x);
}

std::vector<float> driveTransferCurve (float driveDb, float modeValue)
{
    // Enough points for every fold of the sine fold (a dozen a cycle), 96 at least.
    const float gain = std::pow (10.0f, finiteDrive (driveDb) / 20.0f);
    // The fold count grows with linear gain. At 0 dB the gain is 1 and the count is 1/pi, about
    // 0.32. At 20 dB the gain is 10 and the count is 55/pi, about 17.5, which gives ceil(210.1) +
    // 1 = 212 points.
    const float foldCycles = ((gain - 1.0f) * 6.0f + 1.0f) / juce::MathConstants<float>::pi;
    // Only the fold mode needs the extra resolution, and it is capped at 1024 points. Soft and
    // diode curves always get 96.
    const int points = clampedMode (modeValue) == dsp::DriveShaper::fold ? juce::jlimit (96, 1024, static_cast<int> (std::ceil (foldCycles * 12.0f)) + 1) : 96;
    std::vector<float> curve (static_cast<size_t> (points));
    for (int i = 0; i < points; ++i)
        curve[static_cast<size_t> (i)] = driveTransfer (driveDb, modeValue, 2.0f * static_cast<float> (i) / static_cast<float> (points - 1) - 1.0f);
    return curve;
}

juce::Path driveCurvePath (juce::Rectangle<float> plot, float driveDb, float modeValue)
{
    // The curve's shape at its own scale: the level it takes or gives is the card's level readout.
    const auto curve = driveTransferCurve (driveDb, modeValue);
    float peak = 0.0f;
    for (float v : curve)
        peak = std::max (peak, std::abs (v));
    // A curve that is silent everywhere keeps a scale of 1 rather than dividing by zero, and it
    // draws as a flat line on the centre.
    const float scale = peak > 1.0e-9f ? 1.0f / peak : 1.0f;
    juce::Path path;
    // The curve always has at least 96 points, so this divisor is never zero.
    const auto last = static_cast<float> (curve.size() - 1);
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const float x = plot.getX() + static_cast<float> (i) / last * plot.getWidth();
        // Screen y grows downward, so a positive output is subtracted to rise above the centre
        // line.
        const float y = plot.getCentreY() - curve[i] * scale * kCurveHeight * plot.getHeight();
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

float driveLevelChangeDb (float driveDb, float modeValue)
{
    // A full-scale 110 Hz sine through the shaper at this amount, against the same sine.
    auto s = pictureShaper (driveDb, modeValue);
    double in = 0.0, out = 0.0;
    // Both the skipped lead-in and the measuring window are counted in whole 110 Hz cycles of 801
    // samples.
    const int settle = static_cast<int> (kPictureRate / 110.0);
    // Runs nine cycles, 7209 samples. The first cycle is left out of the sums so the shaper's
    // start-up does not count.
    for (int i = 0; i < settle * 9; ++i)
    {
        const auto x = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / kPictureRate));
        const float y = s.process (x);
        if (i >= settle)
        {
            in += static_cast<double> (x) * x;
            out += static_cast<double> (y) * y;
        }
    }
    // This is the ratio of summed squares, as a power ratio in dB. An output at half the input's
    // amplitude gives 0.25, which reads -6.02 dB. An output that is exactly silent reads -120 dB
    // instead of taking the log of zero.
    return out > 0.0 ? static_cast<float> (10.0 * std::log10 (out / in)) : -120.0f;
}

float finiteParameterValue (const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised 0..1. This converts it back into the parameter's own units, for
    // example dB for the drive.
    const float value = parameter.convertFrom0to1 (parameter.getValue());
    return std::isfinite (value) ? value : parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// ---------------------------------------------------------------------------------------------
DriveThumbnail::DriveThumbnail (juce::AudioProcessorValueTreeState& state)
    : tree (state), drive (state.getParameter ("drive")), mode (state.getParameter ("driveMode")),
      makeup (state.getParameter ("driveAutoMakeup")), gesture (drive, false, kThumbnailPixelsPerUnit)
{
    // This is only an initial size. The card later gives it 172 by 126 px.
    setSize (160, 68);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Asks for a repaint when any of the three parameters changes, so the curve and the readout
    // also follow changes that do not come from this component's drag.
    listener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "drive", "driveMode", "driveAutoMakeup" }, *this,
                                                                   [] (DriveThumbnail& t) { t.repaint(); });
}

DriveThumbnail::~DriveThumbnail()
{
    // Closes any drag gesture still open on the drive before the thumbnail goes away, then drops
    // the value editor while the component still exists.
    gesture.end();
    editor.reset();
}

void DriveThumbnail::paint (juce::Graphics& g)
{
    vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
    const auto plot = getLocalBounds().toFloat().reduced (4.0f);
    // The plot is empty when the thumbnail is 8 px or less in either direction.
    if (plot.isEmpty())
        return;
    const float driveDb = drive != nullptr ? finiteParameterValue (*drive) : 0.0f;
    const float modeValue = mode != nullptr ? finiteParameterValue (*mode) : 0.0f;

    g.setColour (palette[token::textTertiary].withAlpha (0.4f));
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getCentreY(), plot.getWidth(), 0.5f));

    g.setColour (palette[token::accentEmber]);
    g.strokePath (driveCurvePath (plot, driveDb, modeValue), juce::PathStrokeType (1.5f));

    // The level the drive takes away (or AUTO holding it), top left: a rising curve ends top right.
    // On a backing of the well's own colour, so that a dense fold never runs through the words.
    const auto font = fontForTextStyle (7);
    const auto text = levelReadout();
    // A 14 px strip at the top left, as wide as the text plus 6 px. The text is inset 3 px, so
    // there are 3 px of backing on each side.
    const auto box = plot.reduced (2.0f, 0.0f).removeFromTop (14.0f).withWidth (font.getStringWidthFloat (text) + 6.0f);
    g.setColour (palette[token::bgGround].withAlpha (0.85f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (palette[token::textSecondary]);
    g.setFont (font);
    g.drawText (text, box.withTrimmedLeft (3.0f), juce::Justification::centredLeft, false);
}

juce::String DriveThumbnail::levelReadout() const
{
    // A normalised value above 0.5 means AUTO is on. The 7209-sample measurement is then skipped
    // entirely.
    if (makeup != nullptr && makeup->getValue() > 0.5f)
        return "LEVEL HELD";
    const float change = driveLevelChangeDb (drive != nullptr ? finiteParameterValue (*drive) : 0.0f,
                                             mode != nullptr ? finiteParameterValue (*mode) : 0.0f);
    // Changes within ±0.05 dB are shown as exactly 0.0. A change of -0.04 dB therefore reads
    // "LEVEL 0.0 dB" rather than a negative zero.
    return "LEVEL " + formatSignedNumber (std::abs (change) < 0.05f ? 0.0 : static_cast<double> (change), 1, false, false, false) + " dB";
}

void DriveThumbnail::mouseDown (const juce::MouseEvent& e) { gesture.begin (e); }
void DriveThumbnail::mouseDrag (const juce::MouseEvent& e) { gesture.dragTo (e); }
void DriveThumbnail::mouseUp (const juce::MouseEvent&) { gesture.end(); }

void DriveThumbnail::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Does nothing without a drive parameter or for a non-primary button. commitText relies on
    // this, because it reads drive without checking it.
    if (drive == nullptr || ! vimbrel::widgets::isPrimaryPress (e))
        return;
    // The first click of the double-click has already begun a drag. Ending it here means the typed
    // value is not written inside that open gesture.
    gesture.end();
    vimbrel::widgets::inline_value_editor::Config config;
    config.text = juce::String (finiteParameterValue (*drive), 1);
    config.font = fontForTextStyle (7);
    config.justification = juce::Justification::centred;
    config.textColour = palette[token::controlText];
    config.backgroundColour = palette[token::controlFill];
    config.outlineColour = palette[token::controlBorderHover];
    config.focusedOutlineColour = palette[token::borderFocus];
    config.border = juce::BorderSize<int> (1, 4, 1, 4);
    config.leftIndent = 0;
    config.topIndent = 0;
    // The commit and cancel callbacks can run after the thumbnail is gone. The SafePointer turns
    // them into no-ops then.
    juce::Component::SafePointer<DriveThumbnail> self (this);
    config.onCommit = [self] (const juce::String& text) {
        if (auto* thumbnail = self.getComponent())
            thumbnail->commitText (text);
    };
    config.onCancel = [self] {
        if (auto* thumbnail = self.getComponent())
            thumbnail->closeEditor();
    };
    // A value box the size of its text, centred on the curve: the curve stays in sight around it.
    const juce::Rectangle<int> box (juce::jmin (getWidth(), 76), juce::jmin (getHeight(), 24));
    editor = vimbrel::widgets::inline_value_editor::begin (*this, box.withCentre (getLocalBounds().getCentre()), std::move (config));
}

void DriveThumbnail::commitText (const juce::String& text)
{
    const auto& range = drive->getNormalisableRange();
    // Text that does not parse leaves the drive unchanged and still closes the editor.
    if (const auto value = parseValueText (text, range.start, range.end))
    {
        const float normalised = drive->convertTo0to1 (static_cast<float> (*value));
        if (std::isfinite (normalised))
        {
            // The gesture wraps a single write, so the typed value arrives as one begin/set/end
            // change. The normalised value is clamped to 0..1, and a non-finite one is never
            // written.
            drive->beginChangeGesture();
            drive->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
            drive->endChangeGesture();
        }
    }
    closeEditor();
}

void DriveThumbnail::closeEditor()
{
    editor.reset();
    repaint();
}

// ---------------------------------------------------------------------------------------------
DriveCard::DriveCard (juce::AudioProcessorValueTreeState& state, SelvaneAudioProcessor& processor)
    : vimbrel::widgets::BypassablePanel ("DRIVE"), tree (state)
{
    applyHierarchyTier (*this, HierarchyTier::secondary);

    thumbnail = std::make_unique<DriveThumbnail> (tree);
    addAndMakeVisible (*thumbnail);
    registerControl (*thumbnail);

    // The enable chip is bound to "driveMix".
    chip = installEnableControl (tree, "driveMix", "Drive enable", "Enable drive.", 22);

    // The label rounds the value: 0 or below reads SOFT, 1 reads DIODE, and 2 or above reads FOLD.
    // A non-finite value reads SOFT.
    mode = makeCardKnob ("MODE", [] (double v) {
        const int index = juce::roundToInt (std::isfinite (v) ? v : 0.0);
        return juce::String (index <= 0 ? "SOFT" : index == 1 ? "DIODE" : "FOLD");
    });
    mode->setTickValues ({ 0.0, 1.0, 2.0 });
    mode->setDetents (knobDetentsFor ("driveMode"));
    mode->setTooltip ("Drive mode");
    // Each knob is attached only when its parameter exists. Otherwise it stays unbound.
    if (tree.getParameter ("driveMode") != nullptr)
        mode->attachToParameter (tree, "driveMode");

    amount = makeCardKnob ("AMOUNT", [] (double v) { return formatSignedNumber (std::isfinite (v) ? v : 0.0, 1, false, false, false) + " dB"; });
    amount->setDetents (knobDetentsFor ("drive"));
    amount->setTooltip ("Drive amount");
    if (tree.getParameter ("drive") != nullptr)
        amount->attachToParameter (tree, "drive");

    velocity = makeCardKnob ("VEL", [] (double v) { return formatPercent (v, 0); });
    velocity->setTooltip ("Velocity to drive: soft notes drive less");
    if (tree.getParameter ("velToDrive") != nullptr)
        velocity->attachToParameter (tree, "velToDrive");

    gain = makeCardKnob ("GAIN", formatSignedDecibels);
    gain->setDetents (knobDetentsFor ("driveGain"));
    gain->setTooltip ("Drive make-up gain");
    if (tree.getParameter ("driveGain") != nullptr)
        gain->attachToParameter (tree, "driveGain");

    for (auto* knob : { mode.get(), amount.get(), velocity.get(), gain.get() })
    {
        addAndMakeVisible (*knob);
        registerControl (*knob);
    }
    // Only the AMOUNT knob is wired as a modulation target, for "drive".
    wireModulationTarget (*amount, processor, "drive");

    // The PRE/POST control exists only when "drivePosition" is a choice parameter. Otherwise
    // position stays null, and resized and getPositionControl both allow for that.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("drivePosition")))
    {
        position = std::make_unique<vimbrel::widgets::SegmentedControl> (*choice, juce::StringArray { "PRE", "POST" });
        position->setHelpText ("Where the drive sits: before the filter, which then smooths its edge, or after it.");
        for (int i = 0; i < position->getNumCells(); ++i)
            position->getCell (i).setTooltip (i == 0 ? "Drive before the filter" : "Drive after the filter");
        addAndMakeVisible (*position);
        registerControl (*position);
    }

    makeup = std::make_unique<vimbrel::widgets::InlineChipToggle> ("AUTO");
    makeup->setValueFontRole (7);
    makeup->attach (tree, "driveAutoMakeup");
    makeup->setTooltip ("Automatic make-up gain");
    makeup->setHelpText ("Keeps the level steady as the drive rises: without it more drive can sound quieter.");
    addAndMakeVisible (*makeup);
    registerControl (*makeup);
}

DriveCard::~DriveCard()
{
    // The order matches the reverse of the declaration order. All the children are gone before
    // BypassablePanel's destructor runs.
    makeup.reset();
    position.reset();
    gain.reset();
    velocity.reset();
    amount.reset();
    mode.reset();
    chip.reset();
    thumbnail.reset();
}

void DriveCard::resized()
{
    // The base panel lays out its own parts first. The card's children are then placed at fixed
    // coordinates.
    BypassablePanel::resized();
    // The panel lays out while the constructor installs the chip, before the knobs exist.
    if (thumbnail != nullptr)
        thumbnail->setBounds (16, 62, 172, 126);
    // Four knobs in 43 px columns across the thumbnail's width.
    int x = 16;
    for (auto* knob : { mode.get(), amount.get(), velocity.get(), gain.get() })
        if (knob != nullptr)
        {
            // The columns start at x = 16, 59, 102 and 145. The last one ends at 188, which is the
            // thumbnail's right edge at 16 + 172.
            knob->setBounds (x, 216, 43, 96);
            x += 43;
        }
    // Between the thumbnail and the knobs: the position on the left, make-up on the right.
    if (position != nullptr)
        position->setBounds (16, 191, 76, 20);
    // Spans 100..188, so it ends flush with the thumbnail and the knob row. Between it and the
    // position control (16..92) there is an 8 px gap.
    if (makeup != nullptr)
        makeup->setBounds (100, 191, 88, 20);
}
} // namespace selvane::ui::widgets
