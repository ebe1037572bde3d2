# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
#
# Every target compiles and links with the sanitizers, the framework modules in
# sorvane_juce included: the patch, state and MIDI readers hand our input to the
# framework's parsers, and a fault there is as much ours as one in src/. The
# flags are directory-wide so that targets the framework's CMake creates for us
# (the LV2 helper that loads the plug-in at build time) carry them too; an
# uninstrumented program cannot load an instrumented plug-in.
#
# Undefined behaviour aborts instead of printing and carrying on, so a report
# fails the test that triggered it.
#
# -O1 keeps stack traces honest and the suite fast enough; -g gives file:line
# in every report. NDEBUG stays, as in Release, so the code under test is the
# code that ships. Benchmarks measure nothing useful here and are left out.

set(SORVANE_SANITIZER_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

add_compile_options(${SORVANE_SANITIZER_FLAGS})
add_link_options(-fsanitize=address,undefined)

foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")
endforeach()

if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    message(WARNING "SORVANE_SANITIZE is meant for CMAKE_BUILD_TYPE=RelWithDebInfo "
        "(-O1 -g); ${CMAKE_BUILD_TYPE} builds sanitized but with its own optimisation.")
endif()

set(SORVANE_BUILD_BENCH OFF)
