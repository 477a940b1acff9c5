#pragma once

#include "kelvjuce/Catalog.h"
#include "kelvjuce/PresetImporter.h"

/**
    Converts a preset of the product's first version ("*.svr": a "preset" element with
    product "SORVANE", preset_version 2 (a plain integer, read as strictly as the store
    reads its own versions), one of four algorithms and a flat list of "param"
    children with a path and a value) into a preset record of the preset store.

    The values are set, in the current parameters' user units, on a temporary sound built
    from the catalogue defaults, through the same setters the editor uses; the record's
    content is that sound's state block. Paths that match no row, paths of another
    algorithm's equaliser, gate and predelay, and values that are not finite numbers are
    ignored. Message thread only; allocates.
*/
class Sorvane1PresetImporter : public kelvjuce::PresetImporter
{
public:
    /** The catalogue the temporary sounds are built from; it must outlive the importer. */
    explicit Sorvane1PresetImporter (const kelvjuce::Catalog& catalog);

    /** A new record named after the given name ("Imported preset" when it is empty), or
        null when the element is not a convertible first-version preset. */
    std::unique_ptr<juce::XmlElement> importPreset (const juce::XmlElement& source,
                                                    const juce::String& name,
                                                    int flag) override;

private:
    const kelvjuce::Catalog& catalog;

    JUCE_DECLARE_NON_COPYABLE (Sorvane1PresetImporter)
};
