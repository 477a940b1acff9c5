#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ListBoxModelProxy;

/**
    The side of a panel that serves several lists: each operation is told which list
    model calls it. Everything but the row count and the row painting does nothing by
    default. Message thread only.
*/
class ListBoxModelImplementation
{
public:
    virtual ~ListBoxModelImplementation() = default;

    virtual int getNumRows (ListBoxModelProxy& model) = 0;
    virtual void paintListBoxItem (ListBoxModelProxy& model, int row, juce::Graphics& g,
                                   int width, int height, bool rowIsSelected) = 0;
    virtual void selectedRowsChanged (ListBoxModelProxy& model, int lastRowSelected);
    virtual void backgroundClicked (ListBoxModelProxy& model, const juce::MouseEvent& event);
    virtual void listBoxItemClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& event);
    virtual void listBoxItemDoubleClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& event);
    virtual void deleteKeyPressed (ListBoxModelProxy& model, int lastRowSelected);
    virtual void returnKeyPressed (ListBoxModelProxy& model, int lastRowSelected);
};

/**
    A list model that forwards to a ListBoxModelImplementation (not owned). The row count
    and the painting are always forwarded (0 rows without an implementation); selection,
    clicks and keys only while forwarding is switched on, so that nothing reaches the
    implementation while it is being built or taken down.
*/
class ListBoxModelProxy : public juce::ListBoxModel
{
public:
    explicit ListBoxModelProxy (ListBoxModelImplementation* implementationToUse) noexcept
        : implementation (implementationToUse) {}

    void setForwarding (bool shouldForward) noexcept     { forwarding = shouldForward; }
    bool isForwarding() const noexcept                  { return forwarding; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void backgroundClicked (const juce::MouseEvent& event) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

private:
    ListBoxModelImplementation* forwardTarget() const noexcept   { return forwarding ? implementation : nullptr; }

    ListBoxModelImplementation* const implementation;
    bool forwarding = false;

    JUCE_DECLARE_NON_COPYABLE (ListBoxModelProxy)
};

/** The model of the bank list. */
class BankListBoxModel : public ListBoxModelProxy
{
public:
    using ListBoxModelProxy::ListBoxModelProxy;
};

/** The model of the preset list: it shows the slots of one bank, or none (-1). */
class PresetListBoxModel : public ListBoxModelProxy
{
public:
    using ListBoxModelProxy::ListBoxModelProxy;

    int getBank() const noexcept                        { return bank; }
    void setBank (int newBank) noexcept                 { bank = newBank; }

private:
    int bank = -1;
};
