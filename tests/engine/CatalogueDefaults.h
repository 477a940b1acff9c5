#pragma once

// The effect catalogue's default values of one entry, read from the catalogue the
// program packs, so that engine tests can start an algorithm where a new sound starts.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace reverbtest
{
    /** The catalogue's defaults of one entry: (row, value) in user units, as a new
        sound writes them. */
    inline std::vector<std::pair<int32_t, float>> catalogueDefaults (const std::string& entryId)
    {
        std::ifstream file (SORVANE_RESOURCES_DIR "/catalog.xml");
        std::stringstream text;
        text << file.rdbuf();
        const std::string catalogue = text.str();

        const auto start = catalogue.find ("<entry id=\"" + entryId + "\"");
        const auto end = catalogue.find ("</entry>", start);
        std::vector<std::pair<int32_t, float>> defaults;

        if (start == std::string::npos || end == std::string::npos)
            return defaults;

        const std::string entry = catalogue.substr (start, end - start);

        // The value of ` key="..."` within one tag, or empty.
        auto attribute = [] (const std::string& tag, const std::string& key)
        {
            const std::string marker = " " + key + "=\"";
            const auto at = tag.find (marker);

            if (at == std::string::npos)
                return std::string();

            const auto from = at + marker.size();
            return tag.substr (from, tag.find ('"', from) - from);
        };

        const std::pair<const char*, const char*> rows[] = { { "engine_index", "default" },
                                                             { "engine_unsynced", "default_unsynced" },
                                                             { "engine_synced", "default_synced" },
                                                             { "engine_sync", "default_sync" } };

        for (auto at = entry.find ("<param "); at != std::string::npos; at = entry.find ("<param ", at + 1))
        {
            const std::string tag = entry.substr (at, entry.find ('>', at) - at);

            for (const auto& [rowKey, valueKey] : rows)
            {
                const std::string row = attribute (tag, rowKey), value = attribute (tag, valueKey);

                if (! row.empty() && ! value.empty())
                    defaults.emplace_back (std::stoi (row), std::stof (value));
            }
        }

        return defaults;
    }

    inline float defaultOf (const std::vector<std::pair<int32_t, float>>& defaults, int32_t row)
    {
        for (const auto& [r, v] : defaults)
            if (r == row)
                return v;

        ADD_FAILURE() << "no catalogue default for row " << row;
        return 0.0f;
    }
}
