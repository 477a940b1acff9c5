#pragma once

#include "kelvjuce/Parameter.h"
#include "kelvjuce/ParameterGroup.h"

#include <map>
#include <memory>
#include <vector>

namespace kelvjuce
{

class Catalog;

/** One effect of the catalogue: its id, its parameters in catalogue order and by name,
    and its parameter groups (declared groups in catalogue order, the unnamed group last).

    The effect owns its parameters; its group records are shared with the effects it was
    cloned from or to.
*/
class Effect
{
public:
    /** Creates an empty effect: no id or label, not hidden, power on, weight 0. */
    Effect();

    virtual ~Effect();

    const juce::String& getId() const noexcept          { return id; }
    const juce::String& getLabel() const noexcept       { return label; }
    bool isHidden() const noexcept                      { return hidden; }
    float getProcessingWeight() const noexcept          { return processingWeight; }

    /** The power flag, carried by the preset element; it has no effect on the sound. */
    bool isPowerOn() const noexcept                     { return powerOn; }
    void setPowerOn (bool shouldBeOn) noexcept          { powerOn = shouldBeOn; }

    /** Returns the number of parameters. */
    int getNumParameters() const noexcept               { return (int) parameters.size(); }

    /** Returns the parameter at a position in catalogue order, or nullptr outside the range. */
    Parameter* getParameter (int index);
    const Parameter* getParameter (int index) const;

    /** Returns the parameter of that name, or nullptr when there is none. */
    Parameter* getParameterByName (const juce::String& name);
    const Parameter* getParameterByName (const juce::String& name) const;

    /** Returns the number of groups, the unnamed one included. */
    int getNumParameterGroups() const noexcept          { return (int) groups.size(); }

    /** Returns the group at a position, or nullptr outside the range. */
    const ParameterGroup* getParameterGroup (int index) const;

    /** Takes the parameter, enters it under its name (replacing an entry of that name in
        the name map) and appends it to the ordered list.
    */
    void addParameter (std::unique_ptr<Parameter> parameter);

    /** Returns a copy with every parameter cloned and the same group records. */
    std::unique_ptr<Effect> clone() const;

    /** Returns the preset element "effect" with "id", "power" and a child "parameters"
        holding every parameter that is not constant.
    */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Reads a catalogue element "entry" with its "paramgroup" and "param" children.

        A parameter of unknown type is skipped; one whose group is not declared is listed
        in the unnamed group.
    */
    static std::unique_ptr<Effect> fromCatalogXml (const juce::XmlElement& entry);

    /** Reads a preset element "effect": a clone of the catalogue's effect of that id with
        the element's values restored. Returns nullptr, leaving nothing behind, when the
        element is not an "effect", names no catalogue effect, or holds a "parameter"
        without a name, with a name the effect lacks, or whose restore fails.
    */
    static std::unique_ptr<Effect> fromPresetXml (const juce::XmlElement& element, const Catalog& catalog);

private:
    void addGroup (std::shared_ptr<ParameterGroup> group);

    juce::String id, label;
    bool hidden = false;
    bool powerOn = true;
    float processingWeight = 0.0f;

    std::map<juce::String, Parameter*> parametersByName;
    std::vector<std::unique_ptr<Parameter>> parameters;

    std::map<juce::String, std::shared_ptr<ParameterGroup>> groupsByName;
    std::vector<std::shared_ptr<ParameterGroup>> groups;

    JUCE_DECLARE_NON_COPYABLE (Effect)
};

} // namespace kelvjuce
