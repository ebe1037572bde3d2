# The instrument's own code, one static library per layer. Each layer links
# only the layers below it, and sees only the framework modules it needs:
#
#   sorvane_model    parameters, patches, the patch library, settings, files  (juce_core)
#   sorvane_dsp      the sound engine                  (+ juce_audio_basics, juce_dsp)
#   sorvane_surface  the control surface, its screens and the controller link
#                                    (model, dsp, + juce_events, juce_audio_devices)
#   sorvane_ui       the editor, once it exists            (everything below, the whole framework)
#   sorvane_plugin   the processor and the host's parameter layout (everything)
#   sorvane_core     all of them: what tools, tests and outside users link
#
# The compiler keeps a layer from including a framework module it was not
# given (each layer's include folder holds links to its modules only), and the
# layer checks below keep it from calling up into a higher layer: each links
# its layers whole with nothing above them, so one stray call fails the build.

set(SORVANE_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src)

# Where the framework's modules live (the parent of juce_core).
find_path(SORVANE_JUCE_MODULES_DIR juce_core/juce_core.h
    HINTS /usr/share/juce/modules
    NO_DEFAULT_PATH)
if(NOT SORVANE_JUCE_MODULES_DIR)
    message(FATAL_ERROR "The framework's modules were not found (juce-modules-source)")
endif()

# An interface target that offers exactly these framework modules' headers.
function(sorvane_framework_headers name)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/framework-headers/${name})
    file(MAKE_DIRECTORY ${dir})
    foreach(module IN LISTS ARGN)
        file(CREATE_LINK ${SORVANE_JUCE_MODULES_DIR}/${module} ${dir}/${module} SYMBOLIC)
    endforeach()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:sorvane_juce,COMPILE_DEFINITIONS>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} INTERFACE -Wno-dangling-pointer)
    endif()
endfunction()

sorvane_framework_headers(sorvane_framework_core juce_core)
sorvane_framework_headers(sorvane_framework_audio juce_core juce_audio_basics juce_audio_formats juce_dsp)
# The surface also talks to the hardware controller: MIDI ports and a timer.
sorvane_framework_headers(sorvane_framework_surface juce_core juce_audio_basics juce_audio_formats juce_dsp
    juce_events juce_audio_devices)

# A layer: the sources below src/<folder>, the framework headers it may use,
# the layers it builds on. The framework's code itself is linked by the
# programs (through sorvane_core, or the checks below): a link dependency on
# sorvane_juce here would also hand every framework include folder to the layer.
function(sorvane_layer name folder headers)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${SORVANE_SRC}/${folder}/*.cpp ${SORVANE_SRC}/${folder}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${SORVANE_SRC})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    target_link_libraries(${name} PUBLIC ${headers} ${ARGN})
endfunction()

sorvane_layer(sorvane_model model sorvane_framework_core)
sorvane_layer(sorvane_dsp dsp sorvane_framework_audio sorvane_model)
sorvane_layer(sorvane_surface surface sorvane_framework_surface sorvane_model sorvane_dsp)
include(${CMAKE_CURRENT_LIST_DIR}/Fonts.cmake)

set(SORVANE_UPPER_LAYERS sorvane_surface sorvane_dsp sorvane_model)
file(GLOB_RECURSE SORVANE_UI_SOURCES CONFIGURE_DEPENDS ${SORVANE_SRC}/ui/*.cpp)
if(SORVANE_UI_SOURCES)
    sorvane_layer(sorvane_ui ui sorvane_juce ${SORVANE_UPPER_LAYERS})
    include(${CMAKE_CURRENT_LIST_DIR}/UiFonts.cmake)
    set(SORVANE_UPPER_LAYERS sorvane_ui ${SORVANE_UPPER_LAYERS})
endif()

# The processor: the files directly in src/.
file(GLOB SORVANE_PLUGIN_SOURCES CONFIGURE_DEPENDS ${SORVANE_SRC}/*.cpp ${SORVANE_SRC}/*.h)
add_library(sorvane_plugin STATIC ${SORVANE_PLUGIN_SOURCES})
target_include_directories(sorvane_plugin PUBLIC ${SORVANE_SRC})
target_compile_options(sorvane_plugin PRIVATE -Wall -Wextra)
target_link_libraries(sorvane_plugin PUBLIC ${SORVANE_UPPER_LAYERS} sorvane_juce)
target_compile_definitions(sorvane_plugin PUBLIC SORVANE_VERSION_STRING="${PROJECT_VERSION}")

add_library(sorvane_core INTERFACE)
target_link_libraries(sorvane_core INTERFACE sorvane_plugin)

# Layer checks: a program that links one layer whole, with only what lies
# below it, builds only while that layer calls nothing above it.
function(sorvane_layer_check layer)
    set(main ${CMAKE_CURRENT_BINARY_DIR}/layer-checks/${layer}.cpp)
    file(WRITE ${main} "// Links ${layer} whole with the layers below it and nothing above.\nint main() { return 0; }\n")
    add_executable(${layer}_check ${main})
    target_link_libraries(${layer}_check PRIVATE
        -Wl,--whole-archive ${layer} -Wl,--no-whole-archive ${ARGN} sorvane_juce)
endfunction()

sorvane_layer_check(sorvane_model)
sorvane_layer_check(sorvane_dsp sorvane_model)
sorvane_layer_check(sorvane_surface sorvane_dsp sorvane_model)
if(TARGET sorvane_ui)
    sorvane_layer_check(sorvane_ui sorvane_surface sorvane_dsp sorvane_model)
endif()
