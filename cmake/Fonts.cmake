# The OLED screens' bitmap fonts, compiled into the surface's library.
#
# font2cpp (a host tool of our own) converts each X11 bitmap font file from
# Debian's xfonts-base and xfonts-100dpi packages into a C++ source in the
# build folder. The program never reads a font file at run time.

find_package(Freetype REQUIRED)

add_executable(font2cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/fontgen/font2cpp.cpp)
target_link_libraries(font2cpp PRIVATE Freetype::Freetype)
target_compile_options(font2cpp PRIVATE -Wall -Wextra)

set(SORVANE_X11_FONT_DIR "/usr/share/fonts/X11" CACHE PATH
    "Folder holding the X11 bitmap fonts (misc/ and 100dpi/)")
set(SORVANE_FONT_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/fonts)
file(MAKE_DIRECTORY ${SORVANE_FONT_OUT})

# symbol | display name | file below SORVANE_X11_FONT_DIR. The Helvetica fonts
# are the 100 dpi ones (8 pt = 11 px, 12 pt = 17 px); the same-named 75 dpi
# files are different, smaller fonts.
set(SORVANE_FONTS
    "f4x6|4x6|misc/4x6.pcf.gz"
    "f5x7|5x7|misc/5x7.pcf.gz"
    "f6x10|6x10|misc/6x10.pcf.gz"
    "f7x14B|7x14B|misc/7x14B.pcf.gz"
    "helvB08|helvB08|100dpi/helvB08.pcf.gz"
    "helvB12|helvB12|100dpi/helvB12.pcf.gz")

set(SORVANE_FONT_SOURCES)
foreach(entry IN LISTS SORVANE_FONTS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 symbol)
    list(GET fields 1 display)
    list(GET fields 2 relative)
    set(font_file ${SORVANE_X11_FONT_DIR}/${relative})
    if(NOT EXISTS ${font_file})
        message(FATAL_ERROR "Font file ${font_file} is missing: apt-get install xfonts-base xfonts-100dpi")
    endif()
    set(out ${SORVANE_FONT_OUT}/font_${symbol}.cpp)
    add_custom_command(
        OUTPUT ${out}
        COMMAND font2cpp ${font_file} ${symbol} ${display} ${out}
        DEPENDS font2cpp ${font_file}
        COMMENT "Converting font ${display}"
        VERBATIM)
    list(APPEND SORVANE_FONT_SOURCES ${out})
endforeach()

target_sources(sorvane_surface PRIVATE ${SORVANE_FONT_SOURCES})
