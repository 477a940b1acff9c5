#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace kelvjuce
{

/** The kinds of parameter, as Parameter::getTypeId returns them. */
namespace ParameterType
{
    enum : int
    {
        continuous = 1,
        boolean = 2,
        discrete = 3,
        syncable = 5
    };
}

/** Selectors of Parameter::setFloatValue and Parameter::getFloatValue. */
namespace FloatSelector
{
    enum : int
    {
        currentNormalised = 0,          ///< syncable: of the active mode, get only
        currentUser = 1,                ///< discrete: the current index as a number
        defaultNormalised = 2,          ///< syncable: of the active mode, get only
        defaultUser = 3,                ///< discrete: the default index as a number
        syncedCurrentNormalised = 4,
        syncedCurrentUser = 5,
        unsyncedCurrentNormalised = 6,
        unsyncedCurrentUser = 7,
        syncedDefaultNormalised = 8,
        syncedDefaultUser = 9,
        unsyncedDefaultNormalised = 10,
        unsyncedDefaultUser = 11
    };
}

/** Selectors of Parameter::setIntValue and Parameter::getIntValue. */
namespace IntSelector
{
    enum : int
    {
        engineIndex = 0,                ///< continuous, bool, discrete
        syncEngineIndex = 1,            ///< syncable
        syncedEngineIndex = 2,          ///< syncable
        unsyncedEngineIndex = 3,        ///< syncable
        numSyncedPositions = 4,         ///< syncable
        syncedPositionIndex = 5,        ///< syncable
        numPositions = 6,               ///< discrete
        currentIndex = 7,               ///< discrete
        defaultIndex = 8                ///< discrete
    };
}

/** Selectors of Parameter::setBoolValue and Parameter::getBoolValue. */
namespace BoolSelector
{
    enum : int
    {
        syncFlag = 0,                   ///< syncable
        current = 1,                    ///< bool
        defaultValue = 2                ///< bool, get only
    };
}

/** Selectors of Parameter::getStringValue. */
namespace StringSelector
{
    enum : int
    {
        textWithUnit = 0,               ///< every kind: the display text of the current value
        textWithoutUnit = 1,            ///< continuous
        positionLabel = 2,              ///< discrete: the label at the given position
        unit = 3,                       ///< continuous, syncable
        offDisplay = 4,                 ///< bool
        onDisplay = 5                   ///< bool
    };
}

/** One parameter of an effect: its texts, its current and default values and the
    engine rows it drives, written to and read from a preset as an element "parameter".

    Every typed accessor takes a value-kind selector first (see the selector
    namespaces above). A getter returns false and leaves its out-argument alone when
    its kind does not handle the selector; a setter returns false and changes nothing
    when the selector is not handled, when the value is not acceptable, or when the
    parameter is constant and force is false.

    Normalised values lie in 0..1 once computed; -1 means not computed yet.
*/
class Parameter
{
public:
    Parameter (const juce::String& name, const juce::String& label, const juce::String& tooltip,
               const juce::String& group, bool isConstant);

    virtual ~Parameter() = default;

    /** Returns a copy of every member, owned by the caller. */
    virtual std::unique_ptr<Parameter> clone() const = 0;

    /** Returns the kind, one of ParameterType. */
    virtual int getTypeId() const = 0;

    /** Returns the catalogue's type name, e.g. "engine_continuous". */
    virtual const juce::String& getTypeName() const = 0;

    /** Returns the preset element "parameter" holding the current value. */
    virtual std::unique_ptr<juce::XmlElement> createXml() const = 0;

    /** Restores the current value from a preset element "parameter" with this name.

        A missing or unacceptable value refuses the element and changes nothing; on
        failure the reason's code is written to errorCode when it is not null. A
        constant parameter keeps its value and still reports success.
    */
    virtual bool restoreFromXml (const juce::XmlElement& element, int* errorCode) = 0;

    virtual bool setStringValue (int selector, const juce::String& value, bool force);
    virtual bool setBoolValue (int selector, bool value, bool force);
    virtual bool setFloatValue (int selector, float value, bool force);
    virtual bool setIntValue (int selector, int value, bool force);

    virtual bool getStringValue (int selector, juce::String& result, int position) const;
    virtual bool getBoolValue (int selector, bool& result) const;
    virtual bool getFloatValue (int selector, float& result) const;
    virtual bool getIntValue (int selector, int& result) const;

    const juce::String& getName() const noexcept        { return name; }
    const juce::String& getLabel() const noexcept       { return label; }
    const juce::String& getTooltip() const noexcept     { return tooltip; }
    const juce::String& getGroup() const noexcept       { return group; }
    bool isConstant() const noexcept                    { return constant; }

    /** Makes the parameter of the kind named by the catalogue element's "type", with
        every current value at its default; nullptr for an unknown type.
    */
    static std::unique_ptr<Parameter> fromCatalogXml (const juce::XmlElement& element);

    /** The value of a normalised position that is not computed yet. */
    static constexpr float notComputed = -1.0f;

protected:
    Parameter (const Parameter&) = default;
    Parameter& operator= (const Parameter&) = delete;

    /** Reads name, label, tooltip, group and constant flag from a catalogue element. */
    explicit Parameter (const juce::XmlElement& catalogElement);

    /** True when a setter may change the value (the parameter is not constant, or force). */
    bool mayChange (bool force) const noexcept          { return force || ! constant; }

    /** True when the element is a "parameter" for this parameter's name, else writes the code. */
    bool checkElement (const juce::XmlElement& element, int* errorCode,
                       int wrongTagCode, int wrongNameCode) const;

    /** As checkElement, and the element holds a "user_value", else writes missingValueCode. */
    bool checkValueElement (const juce::XmlElement& element, int* errorCode,
                            int wrongTagCode, int wrongNameCode, int missingValueCode) const;

    /** Starts the preset element: tag "parameter" and its "name". */
    std::unique_ptr<juce::XmlElement> createElement() const;

    /** The attribute's number as a float; nothing when the attribute is missing, is not a
        number, or is not finite as a float. */
    static std::optional<float> readFiniteFloat (const juce::XmlElement& element, const char* attribute);

    /** Writes code to errorCode when it is not null, then returns false. */
    static bool fail (int* errorCode, int code);

    /** The position index that a normalised value picks among numPositions labels. */
    static int normalToPosition (float normalised, int numPositions) noexcept;

    /** The normalised value of a position index among numPositions labels. */
    static float positionToNormal (int index, int numPositions) noexcept;

    /** Reads the "label" of every child "position", in document order. */
    static juce::StringArray readPositionLabels (const juce::XmlElement& catalogElement);

private:
    juce::String name, label, tooltip, group;
    bool constant = false;
};

} // namespace kelvjuce
