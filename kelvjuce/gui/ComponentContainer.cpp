/*
 * Keeps a tree of names beside JUCE's own component hierarchy. addComponent finds the parent in
 * that tree, attaches the component to it and then registers it; lookups walk the same tree.
 */
#include "kelvjuce/gui/ComponentContainer.h"

namespace kelvjuce
{

ComponentContainer::ComponentContainer (const juce::String& name)
    : juce::Component (name),
      root (ComponentPathNode::createRoot (*this))
{
}

ComponentContainer::~ComponentContainer()
{
    // Must run while the root node still exists, since the node tree is what leads to the
    // components to delete.
    clearComponents (deleteComponentsOnDestruction);
    root.reset();
}

bool ComponentContainer::addComponent (juce::Component* component, bool visible, const juce::String& parentPath)
{
    if (component == nullptr)
        return false;

    // findByPath gives nullptr for an empty path, so the root is chosen here.
    auto* parentNode = parentPath.isEmpty() ? root.get() : root->findByPath (parentPath);

    if (parentNode == nullptr || parentNode->getComponent() == nullptr)
        return false;

    auto* attachTo = parentNode->getComponent();

    if (visible)
        attachTo->addAndMakeVisible (component);
    else
        attachTo->addChildComponent (component);

    return parentNode->addComponent (*component);
}

void ComponentContainer::clearComponents (bool deleteComponents)
{
    root->clear (deleteComponents);
}

juce::Component* ComponentContainer::getComponent (const juce::String& path) const
{
    if (auto* node = root->findByPath (path))
        return node->getComponent();

    return nullptr;
}

} // namespace kelvjuce
