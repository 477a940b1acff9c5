#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvjuce
{

/** Shows one of a fixed number of frames, each a drawable placed at its own offset;
    fills no background. Owns copies of its drawables. Message thread only.
*/
class DrawableSprite : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    DrawableSprite (const juce::String& spriteName, int numFrames);
    ~DrawableSprite() override;

    int getNumFrames() const noexcept                   { return (int) frames.size(); }

    /** The frame shows a copy of the drawable (nothing for null) with its bounds'
        top-left at (x, y); the caller keeps the drawable it passed. An index outside
        the frames is ignored. Repaints when the frame is the current one. */
    void setFrame (int index, const juce::Drawable* drawable, float x, float y);

    /** Shows the frame; any index is accepted, one outside the frames shows nothing. */
    void setCurrentFrame (int index);
    int getCurrentFrame() const noexcept                { return currentFrame; }

    /** The frame's own copy, or nullptr. */
    const juce::Drawable* getFrameDrawable (int index) const;

    void paint (juce::Graphics& g) override;

private:
    struct Frame
    {
        std::unique_ptr<juce::Drawable> drawable;
        juce::Point<float> offset;
    };

    std::vector<Frame> frames;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableSprite)
};

} // namespace kelvjuce
