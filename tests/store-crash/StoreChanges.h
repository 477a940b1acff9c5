#pragma once

#include "kelvjuce/Base64.h"
#include "kelvjuce/PresetManager.h"

#include <juce_core/juce_core.h>

#include <random>

/** The store changes of the crash test, shared by the child that makes them and the
    parent that models them: each change is one text line ("store 1 17 Name 2"), and
    every content is derived from the change's number, so both sides know its bytes. */
namespace storechanges
{

constexpr const char* productName = "SORVANE 2";
constexpr int slots = kelvjuce::PresetManager::slotsPerFixedBank;
constexpr int maxBanks = 6;

/** The bytes a change stores: seeded by the change's key, 16 to 3000 bytes. */
inline juce::MemoryBlock contentFor (juce::int64 key)
{
    std::mt19937 random ((uint32_t) (key * 2654435761u) ^ (uint32_t) (key >> 32));
    juce::MemoryBlock block ((size_t) std::uniform_int_distribution<int> (16, 3000) (random));

    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) std::uniform_int_distribution<int> (0, 255) (random);

    return block;
}

/** The key of the content of slot s of the bank imported by change k. */
inline juce::int64 importKey (juce::int64 change, int slot)   { return change * 1000 + slot + 1; }

/** The bank record that change k imports: all 128 slots filled. */
inline std::unique_ptr<juce::XmlElement> importRecord (juce::int64 change, const juce::String& bankName)
{
    auto bank = std::make_unique<juce::XmlElement> ("bank");
    bank->setAttribute ("manager_format_version", 1);
    bank->setAttribute ("name", bankName);
    bank->setAttribute ("product_name", productName);

    for (int s = 0; s < slots; ++s)
    {
        auto* preset = bank->createNewChildElement ("preset");
        preset->setAttribute ("manager_format_version", 1);
        preset->setAttribute ("name", "imported " + juce::String (s));
        preset->setAttribute ("flag", s % 3);
        preset->setAttribute ("product_name", productName);
        preset->setAttribute ("content", kelvjuce::base64Encode (contentFor (importKey (change, s))));
        preset->setAttribute ("index", s);
    }

    return bank;
}

/** A slot as the store holds it. */
struct Slot
{
    bool filled = false;
    juce::String name;
    int flag = 0;
    juce::MemoryBlock content;

    bool operator== (const Slot& other) const
    {
        return filled == other.filled && name == other.name && flag == other.flag && content == other.content;
    }
};

struct Bank
{
    juce::String name;
    std::vector<Slot> slots = std::vector<Slot> ((size_t) storechanges::slots);

    bool operator== (const Bank& other) const   { return name == other.name && slots == other.slots; }
};

using Model = std::vector<Bank>;

/** Everything a store holds, read through its public interface. */
inline Model read (kelvjuce::PresetManager& store)
{
    Model model ((size_t) store.getNumBanks());

    for (int b = 0; b < store.getNumBanks(); ++b)
    {
        model[(size_t) b].name = store.getBankName (b);

        for (int s = 0; s < slots; ++s)
        {
            auto& slot = model[(size_t) b].slots[(size_t) s];
            slot.filled = ! store.isPresetEmpty (b, s);
            slot.name = store.getPresetName (b, s);
            slot.flag = store.getPresetFlag (b, s);
            store.getPresetContent (b, s, slot.content);
        }
    }

    return model;
}

/** Bank names are single words: the line format splits at blanks. */
inline juce::String nameFor (const char* prefix, juce::int64 change)   { return juce::String (prefix) + "\xc3\xa9-" + juce::String (change); }

/** Picks the next change for the store as it is now and writes its line; the store is
    not changed. */
inline juce::String chooseChange (const Model& model, juce::int64 k, std::mt19937& random)
{
    const int numBanks = (int) model.size();
    auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
    const int bank = pick (0, numBanks - 1);
    const int slot = pick (0, slots - 1);
    const auto& target = model[(size_t) bank].slots[(size_t) slot];
    const int kind = pick (0, 99);

    if (kind < 30)  return "store " + juce::String (bank) + " " + juce::String (slot) + " " + nameFor ("preset", k) + " " + juce::String (pick (0, 5));
    if (kind < 50)  return "content " + juce::String (bank) + " " + juce::String (slot);
    if (kind < 60 && target.filled) return "rename " + juce::String (bank) + " " + juce::String (slot) + " " + nameFor ("renamed", k);
    if (kind < 70)  return "clear " + juce::String (bank) + " " + juce::String (slot);
    if (kind < 76)  return "renamebank " + juce::String (bank) + " " + nameFor ("bank", k);
    if (kind < 84 && numBanks < maxBanks) return "insertbank " + juce::String (pick (0, numBanks)) + " " + nameFor ("bank", k);
    if (kind < 92 && numBanks > 1) return "deletebank " + juce::String (bank);
    if (kind < 100 && numBanks < maxBanks) return "import " + juce::String (pick (0, numBanks)) + " " + nameFor ("imported", k);
    return "store " + juce::String (bank) + " " + juce::String (slot) + " " + nameFor ("preset", k) + " 1";
}

/** Makes change k on the store; the result of the store's call. */
inline bool apply (kelvjuce::PresetManager& store, juce::int64 k, const juce::String& line)
{
    const auto f = juce::StringArray::fromTokens (line, " ", {});
    const auto op = f[0];

    if (op == "store")      { const auto c = contentFor (k); return store.storePreset (f[1].getIntValue(), f[2].getIntValue(), f[3], f[4].getIntValue(), &c).wasDone(); }
    if (op == "content")    return store.setPresetContent (f[1].getIntValue(), f[2].getIntValue(), contentFor (k)).wasDone();
    if (op == "rename")     return store.renamePreset (f[1].getIntValue(), f[2].getIntValue(), f[3]).wasDone();
    if (op == "clear")      return store.clearPreset (f[1].getIntValue(), f[2].getIntValue()).wasDone();
    if (op == "renamebank") return store.renameBank (f[1].getIntValue(), f[2]).wasDone();
    if (op == "insertbank") return store.insertBank (f[1].getIntValue(), f[2]).wasDone();
    if (op == "deletebank") return store.deleteBank (f[1].getIntValue()).wasDone();
    if (op == "import")     { auto record = importRecord (k, f[2]); return store.insertBankFromXml (f[1].getIntValue(), *record).wasDone(); }
    return false;
}

/** What change k does to a model of the store (the store's documented behaviour). */
inline void apply (Model& model, juce::int64 k, const juce::String& line)
{
    const auto f = juce::StringArray::fromTokens (line, " ", {});
    const auto op = f[0];
    auto slotOf = [&]() -> Slot& { return model[(size_t) f[1].getIntValue()].slots[(size_t) f[2].getIntValue()]; };

    if (op == "store")           slotOf() = { true, f[3], f[4].getIntValue(), contentFor (k) };
    else if (op == "content")    { auto& s = slotOf(); s.filled = true; s.content = contentFor (k); }
    else if (op == "rename")     slotOf().name = f[3];
    else if (op == "clear")      slotOf() = {};
    else if (op == "renamebank") model[(size_t) f[1].getIntValue()].name = f[2];
    else if (op == "insertbank") { Bank bank; bank.name = f[2]; model.insert (model.begin() + f[1].getIntValue(), bank); }
    else if (op == "deletebank") model.erase (model.begin() + f[1].getIntValue());
    else if (op == "import")
    {
        Bank bank;
        bank.name = f[2];

        for (int s = 0; s < slots; ++s)
            bank.slots[(size_t) s] = { true, "imported " + juce::String (s), s % 3, contentFor (importKey (k, s)) };

        model.insert (model.begin() + f[1].getIntValue(), bank);
    }
}

} // namespace storechanges
