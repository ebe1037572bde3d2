# sorvane_juce: the framework modules, compiled once. Everything else links it.
# The modules are linked privately so their sources are not compiled again by
# each consumer; their include folders and definitions are passed on instead.

add_library(sorvane_juce STATIC)

target_link_libraries(sorvane_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_audio_basics
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        # png and jpeg come from the system in Debian's build of the framework.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# Features the instrument never uses: fewer system packages, smaller binaries.
target_compile_definitions(sorvane_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_compile_definitions(sorvane_juce INTERFACE
    $<TARGET_PROPERTY:sorvane_juce,COMPILE_DEFINITIONS>)
target_include_directories(sorvane_juce INTERFACE
    $<TARGET_PROPERTY:sorvane_juce,INCLUDE_DIRECTORIES>)

# g++ 12 reports false dangling pointers inside the framework's listener lists.
target_compile_options(sorvane_juce PRIVATE -w)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(sorvane_juce INTERFACE -Wno-dangling-pointer)
endif()
