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

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
constexpr double kThumbnailPixelsPerUnit = 200.0;
constexpr float kCurveRange = 20.0f / 9.0f; // +-1 covers the middle 45 % of the plot

float diodeTransfer (float x, float gain)
{
    const float u = 0.5f * x * gain;
    float v = u;
    for (int i = 0; i < 2; ++i) // Newton steps on v - u + 0.1 (e^(v/0.026) - 0.7 e^(-v/0.026)) = 0
    {
        const float e = std::exp (juce::jlimit (-30.0f, 30.0f, 38.461536f * v));
        const float r = 0.7f / e;
        v = v - ((e - r) * 0.1f + (v - u)) / ((r + e) * 3.8461537f + 1.0f);
    }
    return (2.0f / gain) * v * 0.9f;
}
} // namespace

float finiteParameterValue (const juce::RangedAudioParameter& parameter)
{
    const float value = parameter.convertFrom0to1 (parameter.getValue());
    return std::isfinite (value) ? value : parameter.convertFrom0to1 (parameter.getDefaultValue());
}

std::array<float, 96> driveTransferCurve (float driveDb, float modeValue)
{
    if (! std::isfinite (driveDb))
        driveDb = 0.0f;
    const float gain = juce::jmax (std::pow (10.0f, driveDb / 20.0f), 1.0f);
    const int mode = std::isfinite (modeValue) ? juce::jlimit (0, 2, juce::roundToInt (modeValue)) : 0;
    const float t = juce::jlimit (0.0f, 1.0f, driveDb / dsp::DriveShaper::kBypassBlendDb);
    const float blend = gain > 1.000001f ? t * t * (3.0f - 2.0f * t) : 0.0f;
    std::array<float, 96> curve {};
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const float x = 2.0f * static_cast<float> (i) / 95.0f - 1.0f;
        switch (mode)
        {
            case 0: curve[i] = gain > 1.000001f ? std::tanh (x * gain) / std::tanh (gain) : x; break;
            case 1: curve[i] = diodeTransfer (x, gain); break;
            default: curve[i] = 0.7f * std::sin (((gain - 1.0f) * 6.0f + 1.0f) * x); break;
        }
        // As the shaper does: pure input at 0 dB (an exact bypass), blended into the curve up to
        // its blend drive, so the picture is what is heard.
        curve[i] = x + blend * (curve[i] - x);
    }
    return curve;
}

// ---------------------------------------------------------------------------------------------
DriveThumbnail::DriveThumbnail (juce::AudioProcessorValueTreeState& state)
    : tree (state), drive (state.getParameter ("drive")), mode (state.getParameter ("driveMode")),
      gesture (drive, false, kThumbnailPixelsPerUnit)
{
    setSize (160, 68);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    listener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "drive", "driveMode" }, *this,
                                                                   [] (DriveThumbnail& t) { t.repaint(); });
}

DriveThumbnail::~DriveThumbnail()
{
    gesture.end();
    editor.reset();
}

void DriveThumbnail::paint (juce::Graphics& g)
{
    vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
    const auto plot = getLocalBounds().toFloat().reduced (4.0f);
    if (plot.isEmpty())
        return;
    const auto curve = driveTransferCurve (drive != nullptr ? finiteParameterValue (*drive) : 0.0f,
                                           mode != nullptr ? finiteParameterValue (*mode) : 0.0f);

    g.setColour (palette[token::textTertiary].withAlpha (0.4f));
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getY() + plot.getHeight() / 2.0f, plot.getWidth(), 0.5f));

    juce::Path path;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const float x = plot.getX() + static_cast<float> (i) / 95.0f * plot.getWidth();
        const float y = plot.getBottom() - (juce::jlimit (-kCurveRange, kCurveRange, curve[i]) + kCurveRange) * 0.225f * plot.getHeight();
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    g.setColour (palette[token::accentEmber]);
    g.strokePath (path, juce::PathStrokeType (1.5f));
}

void DriveThumbnail::mouseDown (const juce::MouseEvent& e) { gesture.begin (e); }
void DriveThumbnail::mouseDrag (const juce::MouseEvent& e) { gesture.dragTo (e); }
void DriveThumbnail::mouseUp (const juce::MouseEvent&) { gesture.end(); }

void DriveThumbnail::mouseDoubleClick (const juce::MouseEvent&)
{
    if (drive == nullptr)
        return;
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
    if (const auto value = parseValueText (text, range.start, range.end))
    {
        const float normalised = drive->convertTo0to1 (static_cast<float> (*value));
        if (std::isfinite (normalised))
        {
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

    chip = installEnableControl (tree, "driveMix", "Drive enable", "Enable drive.", 22);

    mode = makeCardKnob ("MODE", [] (double v) {
        const int index = juce::roundToInt (std::isfinite (v) ? v : 0.0);
        return juce::String (index <= 0 ? "SOFT" : index == 1 ? "DIODE" : "FOLD");
    });
    mode->setTickValues ({ 0.0, 1.0, 2.0 });
    mode->setDetents (knobDetentsFor ("driveMode"));
    mode->setTooltip ("Drive mode");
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
    wireModulationTarget (*amount, processor, "drive");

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
    BypassablePanel::resized();
    // The panel lays out while the constructor installs the chip, before the knobs exist.
    if (thumbnail != nullptr)
        thumbnail->setBounds (16, 62, 172, 126);
    // Four knobs in 43 px columns across the thumbnail's width.
    int x = 16;
    for (auto* knob : { mode.get(), amount.get(), velocity.get(), gain.get() })
        if (knob != nullptr)
        {
            knob->setBounds (x, 216, 43, 96);
            x += 43;
        }
    // Between the thumbnail and the knobs: the position on the left, make-up on the right.
    if (position != nullptr)
        position->setBounds (16, 191, 76, 20);
    if (makeup != nullptr)
        makeup->setBounds (100, 191, 88, 20);
}
} // namespace selvane::ui::widgets
