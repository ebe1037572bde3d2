# ThreadSanitizer for the whole build (scripts/test-threads).
#
# The framework's modules are instrumented too: the surface thread, the audio
# callback and the message thread meet inside the framework's parameter and
# message code as much as in ours, and a race is only seen when both sides
# of it are instrumented. -O1 -g for honest stacks; NDEBUG as in Release.

add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)

foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")
endforeach()

set(SORVANE_BUILD_BENCH OFF)
