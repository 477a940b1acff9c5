// Runs a fuzz target once over files and folders of inputs (folders in name order), for
// the builds without libFuzzer: the committed seeds and every input that once failed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
// Weak, so a target that defines no initialiser still links; its address is then null, which main
// tests before the call.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv) __attribute__ ((weak));

namespace
{
    void runFile (const std::filesystem::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::printf ("replay %s (%zu bytes)\n", path.c_str(), bytes.size());
        // Flushed before the target runs: abort need not write out buffered text, and this line
        // names the input that was running.
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }
}

int main (int argc, char** argv)
{
    // Runs once, ahead of the first input, so the target can build the state its inputs share.
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    int count = 0;

    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);

        if (std::filesystem::is_directory (path))
        {
            std::vector<std::filesystem::path> files;

            // Only files directly in the folder are taken; subfolders are skipped.
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());

            // The iterator gives no fixed order, and a target may carry state from one input to
            // the next, so sorting keeps runs repeatable.
            std::sort (files.begin(), files.end());

            for (const auto& file : files)
            {
                runFile (file);
                ++count;
            }
        }
        else if (std::filesystem::is_regular_file (path))
        {
            runFile (path);
            ++count;
        }
        else
        {
            std::fprintf (stderr, "no such input: %s\n", argv[i]);
            return 1;
        }
    }

    std::printf ("%d inputs ran\n", count);
    // A run that met no input fails, so an empty folder cannot pass for success.
    return count > 0 ? 0 : 1;
}
