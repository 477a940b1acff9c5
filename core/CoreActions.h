#pragma once

#include "core/Core.h"

/**
    The undoable actions of Core's perform operations. perform calls the Core setter with
    the new value, undo with the old one; both always succeed. Each action holds a plain
    pointer to its Core, which owns the undo manager and so outlives it.
*/

/** A change of one value of a parameter (slot, name). A later action of the same class on
    the same parameter within one undo step merges into this one, keeping this action's old
    value and the later one's new value, so a long drag stays one step of bounded size. */
template <typename Derived, typename ValueType, bool (Core::*setter) (int, const juce::String&, ValueType)>
class ParameterAction : public juce::UndoableAction
{
public:
    ParameterAction (Core* coreToUse, int effectSlot, const juce::String& parameterName,
                     ValueType newValueToUse, ValueType oldValueToUse)
        : core (coreToUse), slot (effectSlot), name (parameterName),
          newValue (newValueToUse), oldValue (oldValueToUse)
    {
    }

    bool perform() override
    {
        (core->*setter) (slot, name, newValue);
        return true;
    }

    bool undo() override
    {
        (core->*setter) (slot, name, oldValue);
        return true;
    }

    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override
    {
        if (const ParameterAction* later = dynamic_cast<Derived*> (nextAction))
            if (later->core == core && later->slot == slot && later->name == name)
                return new Derived (core, slot, name, later->newValue, oldValue);

        return nullptr;
    }

private:
    Core* core;
    int slot;
    juce::String name;
    ValueType newValue, oldValue;
};

class SetParameterUserValueAction final
    : public ParameterAction<SetParameterUserValueAction, float, &Core::setParameterUserValue>
{
public:
    using ParameterAction::ParameterAction;
};

class SetParameterNormalValueAction final
    : public ParameterAction<SetParameterNormalValueAction, float, &Core::setParameterNormalValue>
{
public:
    using ParameterAction::ParameterAction;
};

class SetParameterBoolValueAction final
    : public ParameterAction<SetParameterBoolValueAction, bool, &Core::setParameterBoolValue>
{
public:
    using ParameterAction::ParameterAction;
};

class SetParameterSyncedAction final
    : public ParameterAction<SetParameterSyncedAction, bool, &Core::setParameterSynced>
{
public:
    using ParameterAction::ParameterAction;
};

//==============================================================================
/** A change of one of Core's whole-sound values (the reverb slot or the editor tab). */
template <bool (Core::*setter) (int)>
class CoreValueAction : public juce::UndoableAction
{
public:
    CoreValueAction (Core* coreToUse, int oldValueToUse, int newValueToUse)
        : core (coreToUse), oldValue (oldValueToUse), newValue (newValueToUse)
    {
    }

    bool perform() override
    {
        (core->*setter) (newValue);
        return true;
    }

    bool undo() override
    {
        (core->*setter) (oldValue);
        return true;
    }

private:
    Core* core;
    int oldValue, newValue;
};

class SetCurrentTabAction final : public CoreValueAction<&Core::setCurrentTab>
{
public:
    using CoreValueAction::CoreValueAction;
};

class SetReverbSlotAction final : public CoreValueAction<&Core::setReverbSlot>
{
public:
    using CoreValueAction::CoreValueAction;
};
