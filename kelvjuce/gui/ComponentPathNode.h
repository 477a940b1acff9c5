#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace kelvjuce
{

/** One node of a ComponentContainer's name tree: a registered component under its
    name, with the nodes registered below it. A node never owns or deletes components;
    the root's component is the container itself. Message thread only.
*/
class ComponentPathNode
{
public:
    /** The property under which a registered component carries its path. */
    static constexpr const char* componentPathProperty = "kj_componentPath";

    /** A new root node (no parent, empty name) for the container. */
    static std::unique_ptr<ComponentPathNode> createRoot (juce::Component& container);

    /** Deletes the node's subtree of nodes; the components stay. */
    ~ComponentPathNode();

    /** Registers the component below this node under the name and writes its path
        property; false (nothing changed) when a child of that name exists. */
    bool addChild (juce::Component& childComponent, const juce::String& childName);

    /** addChild under the component's own name. */
    bool addComponent (juce::Component& childComponent);

    /** The child node of that name, or nullptr. */
    ComponentPathNode* findChild (const juce::String& childName) const;
    bool containsChild (const juce::String& childName) const;
    bool hasChildren() const noexcept                       { return ! children.empty(); }

    /** The children's names in ascending order. */
    juce::StringArray getChildNames() const;

    /** The node found by following the "/"-separated names below this node; nullptr as
        soon as a segment (an empty one included) names no child, and for an empty path. */
    ComponentPathNode* findByPath (const juce::String& path) const;

    /** Writes the node's path (names below the root joined with "/") into its
        component's path property and returns it. */
    juce::String updateComponentPath();

    /** Removes the child's path property, deletes its node and subtree (never a
        component) and forgets it; nothing for an unknown name. */
    void removeChild (const juce::String& childName);

    /** Unregisters every component below this node, leaves first and siblings in
        descending name order: each is detached from its parent component, loses its
        path property and, when deleteComponents is true, is deleted. */
    void clear (bool deleteComponents);

    juce::Component* getComponent() const noexcept          { return component; }
    const juce::String& getName() const noexcept            { return name; }
    ComponentPathNode* getParent() const noexcept           { return parent; }

private:
    ComponentPathNode (ComponentPathNode* parentNode, const juce::String& nodeName, juce::Component* nodeComponent);

    ComponentPathNode* parent;
    std::map<juce::String, std::unique_ptr<ComponentPathNode>> children;
    juce::String name;
    juce::Component* component;

    JUCE_DECLARE_NON_COPYABLE (ComponentPathNode)
};

} // namespace kelvjuce
