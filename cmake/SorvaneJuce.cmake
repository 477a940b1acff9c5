# JUCE's modules, compiled once into one static library that the libraries,
# the application, the tests and the benchmarks share.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SORVANE_JUCE_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)

add_library(sorvane_juce STATIC)

target_link_libraries(sorvane_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
    PUBLIC
        PkgConfig::SORVANE_JUCE_SYSLIBS)

# JUCE's recommended flags give Debug -O0. The sanitizer build is Debug for JUCE's
# assertions and leak detector, but at -O0 under AddressSanitizer JUCE's software
# renderer paints a window several seconds late: there JUCE and everything built on it
# are optimised a little (-O1, as AddressSanitizer recommends).
if(SORVANE_SANITIZE)
    target_compile_options(sorvane_juce PUBLIC -g -O1)
else()
    target_link_libraries(sorvane_juce PUBLIC juce::juce_recommended_config_flags)
endif()

# Debian's JUCE ships without the bundled codecs and image libraries: use the
# system's zlib, libpng and libjpeg, and leave out Ogg Vorbis and FLAC.
target_compile_definitions(sorvane_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_FLAC=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_JACK_CLIENT_NAME="SORVANE 2"
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:sorvane_juce,COMPILE_DEFINITIONS>)

target_include_directories(sorvane_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:sorvane_juce,INCLUDE_DIRECTORIES>)

set_target_properties(sorvane_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
