#pragma once

#include "kelvjuce/gui/ComponentPathNode.h"
#include "kelvjuce/gui/DrawableSprite.h"
#include "kelvjuce/gui/ProSlider.h"

namespace kelvjuce
{

/** A panel whose child components are registered in a tree of names, so that any
    widget can be reached later by a path such as "bottomPanel/undoButton".

    Each registered component carries its path in the property "kj_componentPath".
    The container owns the registered components and deletes them, deepest first, when
    it is destroyed. Names are the components' own names when they are registered; they
    must be unique among siblings and must not contain "/". Message thread only.
*/
class ComponentContainer : public juce::Component
{
public:
    explicit ComponentContainer (const juce::String& name);

    /** Unregisters and deletes every registered component (see clearComponents). */
    ~ComponentContainer() override;

    /** Attaches the component at the end of the child list of the component registered
        at parentPath (the container itself for an empty path), visible or hidden, and
        registers it there under its current name; the container then owns it.

        Returns false when the name is already taken below that parent: the component
        stays attached but is neither registered nor owned (the caller keeps it). Also
        false, with nothing attached, when parentPath names no registered component.
    */
    bool addComponent (juce::Component* component, bool visible, const juce::String& parentPath = {});

    /** Unregisters every component, leaves first and siblings in descending name order:
        each is detached from its parent, loses its path property and, when
        deleteComponents is true, is deleted. */
    void clearComponents (bool deleteComponents);

    /** The component registered at the path, or nullptr. */
    juce::Component* getComponent (const juce::String& path) const;

    /** The component registered at the path when it is a ComponentType, else nullptr. */
    template <typename ComponentType>
    ComponentType* getComponentAs (const juce::String& path) const
    {
        return dynamic_cast<ComponentType*> (getComponent (path));
    }

    juce::Slider* getSlider (const juce::String& path) const            { return getComponentAs<juce::Slider> (path); }
    juce::Label* getLabel (const juce::String& path) const              { return getComponentAs<juce::Label> (path); }
    juce::Button* getButton (const juce::String& path) const            { return getComponentAs<juce::Button> (path); }
    juce::ComboBox* getComboBox (const juce::String& path) const        { return getComponentAs<juce::ComboBox> (path); }
    juce::TextButton* getTextButton (const juce::String& path) const    { return getComponentAs<juce::TextButton> (path); }
    juce::TextEditor* getTextEditor (const juce::String& path) const    { return getComponentAs<juce::TextEditor> (path); }
    ProSlider* getProSlider (const juce::String& path) const            { return getComponentAs<ProSlider> (path); }
    DrawableSprite* getDrawableSprite (const juce::String& path) const  { return getComponentAs<DrawableSprite> (path); }

private:
    std::unique_ptr<ComponentPathNode> root;
    const bool deleteComponentsOnDestruction = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentContainer)
};

} // namespace kelvjuce
