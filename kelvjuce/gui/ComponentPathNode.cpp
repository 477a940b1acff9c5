/*
 * Maintains a tree of named nodes, each pointing to a component and owning its child nodes.
 * Registering a child stores its full path in the component's properties, and findByPath follows
 * such a path back down from the node it is called on. Destroying a node leaves its component
 * alive; clear alone detaches components and can delete them.
 */
#include "kelvjuce/gui/ComponentPathNode.h"

namespace kelvjuce
{

ComponentPathNode::ComponentPathNode (ComponentPathNode* parentNode, const juce::String& nodeName, juce::Component* nodeComponent)
    : parent (parentNode), name (nodeName), component (nodeComponent)
{
}

ComponentPathNode::~ComponentPathNode() = default;

std::unique_ptr<ComponentPathNode> ComponentPathNode::createRoot (juce::Component& container)
{
    return std::unique_ptr<ComponentPathNode> (new ComponentPathNode (nullptr, {}, &container));
}

//==============================================================================
bool ComponentPathNode::addChild (juce::Component& childComponent, const juce::String& childName)
{
    // Tested before anything is created, so a duplicate name leaves the existing node and both
    // components' properties untouched.
    if (containsChild (childName))
        return false;

    auto* child = new ComponentPathNode (this, childName, &childComponent);
    children.emplace (childName, std::unique_ptr<ComponentPathNode> (child));
    child->updateComponentPath();
    return true;
}

bool ComponentPathNode::addComponent (juce::Component& childComponent)
{
    return addChild (childComponent, childComponent.getName());
}

ComponentPathNode* ComponentPathNode::findChild (const juce::String& childName) const
{
    const auto found = children.find (childName);
    return found != children.end() ? found->second.get() : nullptr;
}

bool ComponentPathNode::containsChild (const juce::String& childName) const
{
    return children.find (childName) != children.end();
}

juce::StringArray ComponentPathNode::getChildNames() const
{
    juce::StringArray names;

    for (const auto& entry : children)
        names.add (entry.first);

    return names;
}

ComponentPathNode* ComponentPathNode::findByPath (const juce::String& path) const
{
    if (path.isEmpty())
        return nullptr;

    juce::StringArray segments;
    segments.addTokens (path, "/", {});

    auto* node = const_cast<ComponentPathNode*> (this);

    // Each segment must match a child of the node before it; one miss ends the search. An empty
    // segment, as in "a//b", is looked up as an empty name.
    for (const auto& segment : segments)
        if ((node = node->findChild (segment)) == nullptr)
            return nullptr;

    return node;
}

juce::String ComponentPathNode::updateComponentPath()
{
    juce::StringArray names;

    // Climbs to the root, putting each name in front. The root has no parent and is left out, so
    // paths start at its children.
    for (auto* node = this; node != nullptr && node->parent != nullptr; node = node->parent)
        names.insert (0, node->name);

    const auto path = names.joinIntoString ("/");

    if (component != nullptr)
        component->getProperties().set (componentPathProperty, path);

    return path;
}

// Erasing the node destroys its whole subtree, but only this component loses its path property;
// clear therefore empties a child before removing it.
void ComponentPathNode::removeChild (const juce::String& childName)
{
    const auto found = children.find (childName);

    if (found == children.end())
        return;

    if (auto* childComponent = found->second->component)
        childComponent->getProperties().remove (componentPathProperty);

    children.erase (found);
}

void ComponentPathNode::clear (bool deleteComponents)
{
    if (children.empty())
        return;

    // Works from a copy of the names because removeChild erases from the map during the loop.
    const auto names = getChildNames();

    for (int i = names.size(); --i >= 0;)
    {
        auto* child = findChild (names[i]);

        if (child == nullptr)
            continue;

        child->clear (deleteComponents);

        // Fetched now because removeChild destroys the node that holds this pointer.
        auto* childComponent = child->component;

        if (childComponent != nullptr)
            if (auto* owner = childComponent->getParentComponent())
                owner->removeChildComponent (childComponent);

        // Has to come before the delete, as removeChild still writes to the component's
        // properties.
        removeChild (names[i]);

        if (deleteComponents)
            delete childComponent;
    }
}

} // namespace kelvjuce
