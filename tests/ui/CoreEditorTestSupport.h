#pragma once

#include "core/PreferencesManager.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/SharedRes.h"
#include "tests/core/SharedResFixture.h"
#include "tests/kelvjuce/gui/WidgetTestSupport.h"
#include "ui/CoreEditor.h"
#include "ui/EditorComponent.h"

namespace coreeditortest
{

/**
    The real program's pieces on a temporary HOME: SharedRes with its "preferences.xml"
    and "presets.db", the processor and its Core, and the editor with its reverb panel in
    a window on the test's X server. Points are given in the panel's coordinates.
*/
class CoreEditorFixture : public sharedrestest::SharedResFixture
{
protected:
    CoreEditorFixture()
    {
        processor = std::make_unique<ProAudioProcessorImpl>();
        openEditor();
    }

    ~CoreEditorFixture() override
    {
        closeEditor();
        processor = nullptr;
    }

    void openEditor()
    {
        closeEditor();
        window = std::make_unique<widgettest::WidgetWindow> (juce::Rectangle<int> (20, 20, 890, 742));
        editor = std::make_unique<EditorComponent> (*processor, processor->getCore());
        window->addAndMakeVisible (editor.get());
        settle();
    }

    void closeEditor()
    {
        editor = nullptr;
        window = nullptr;
    }

    /** Delivers what the last events and calls posted (no fixed wait). */
    static void settle()                            { widgettest::WidgetWindow::deliver(); }

    CoreEditor& panel()
    {
        auto* found = dynamic_cast<CoreEditor*> (editor->getCoreEditor());

        if (found == nullptr)
            throw std::runtime_error ("the editor holds no reverb panel");

        return *found;
    }

    Core& core()                                    { return processor->getCore(); }
    PreferencesManager& preferences()               { return *SharedRes::getInstance()->getPreferences(); }

    template <typename Type>
    Type& widget (const juce::String& path)
    {
        auto* found = panel().getComponentAs<Type> (path);

        if (found == nullptr)
            throw std::runtime_error ("no widget of that type at " + path.toStdString());

        return *found;
    }

    /** A panel point in the window's coordinates. */
    juce::Point<int> inWindow (juce::Point<int> panelPoint)
    {
        return window->getLocalPoint (&panel(), panelPoint);
    }

    /** The centre of a widget in the window's coordinates. */
    juce::Point<int> centreOf (const juce::String& path)
    {
        auto& component = widget<juce::Component> (path);
        return window->getLocalPoint (&component, component.getLocalBounds().getCentre());
    }

    void click (const juce::String& path)
    {
        window->click (centreOf (path), juce::ModifierKeys::leftButtonModifier);
        settle();
    }

    void doubleClick (const juce::String& path)
    {
        window->doubleClick (centreOf (path), juce::ModifierKeys::leftButtonModifier);
        settle();
    }

    void selectAlgorithm (int reverbSlot)
    {
        widget<juce::ComboBox> ("algoCombo").setSelectedId (reverbSlot + 1, juce::sendNotificationSync);
        settle();
    }

    /** Offers a drag of the description from the source to a panel point and drops it there. */
    void dropOn (const juce::String& description, juce::Component* source, juce::Point<int> panelPoint)
    {
        const juce::DragAndDropTarget::SourceDetails details (description, source, panelPoint);

        if (panel().isInterestedInDragSource (details))
        {
            panel().itemDragMove (details);
            panel().itemDropped (details);
        }

        settle();
    }

    juce::Point<int> centreInPanel (const juce::String& path)
    {
        auto& component = widget<juce::Component> (path);
        return panel().getLocalPoint (&component, component.getLocalBounds().getCentre());
    }

    std::unique_ptr<ProAudioProcessorImpl> processor;
    std::unique_ptr<widgettest::WidgetWindow> window;
    std::unique_ptr<EditorComponent> editor;
};

} // namespace coreeditortest
