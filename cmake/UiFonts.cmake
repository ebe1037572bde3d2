# The editor's typefaces, compiled into the editor's library.
#
# The framework matches a family name exactly on Linux and draws no text at
# all when that family is not installed, so the editor never asks the system
# for a font: it loads these files from memory. They are static weights of two
# open (OFL 1.1) families from Debian's archive; a variable font would give
# only its default instance here. See THIRD_PARTY_NOTICES.md.
#
#   role       file                          package               weight class
#   text       Inter-Medium.otf              fonts-inter           500
#   textBold   Inter-SemiBold.otf            fonts-inter           600
#   light      Inter-ExtraLight.otf          fonts-inter           200
#   caps       LeagueSpartan-Medium.otf      fonts-league-spartan  500
#   display    LeagueSpartan-Black.otf       fonts-league-spartan  900

set(SORVANE_UI_FONT_ROOTS /usr/share/fonts /usr/local/share/fonts)

# variable | file name | folder below a font root | package
set(SORVANE_UI_FONTS
    "SORVANE_FONT_TEXT|Inter-Medium.otf|opentype/inter|fonts-inter"
    "SORVANE_FONT_TEXT_BOLD|Inter-SemiBold.otf|opentype/inter|fonts-inter"
    "SORVANE_FONT_LIGHT|Inter-ExtraLight.otf|opentype/inter|fonts-inter"
    "SORVANE_FONT_CAPS|LeagueSpartan-Medium.otf|opentype/league-spartan|fonts-league-spartan"
    "SORVANE_FONT_DISPLAY|LeagueSpartan-Black.otf|opentype/league-spartan|fonts-league-spartan")

set(SORVANE_UI_FONT_FILES)
foreach(entry IN LISTS SORVANE_UI_FONTS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 variable)
    list(GET fields 1 name)
    list(GET fields 2 folder)
    list(GET fields 3 package)
    find_file(${variable} ${name} PATHS ${SORVANE_UI_FONT_ROOTS} PATH_SUFFIXES ${folder} NO_DEFAULT_PATH
        DOC "The typeface file ${name} (Debian package ${package})")
    if(NOT ${variable} OR NOT EXISTS "${${variable}}")
        message(FATAL_ERROR "The typeface ${name} was not found below ${SORVANE_UI_FONT_ROOTS}: "
            "install the package ${package} (scripts/install-deps does), or set ${variable} to the file")
    endif()
    list(APPEND SORVANE_UI_FONT_FILES ${${variable}})
endforeach()

# juceaide writes one source of byte arrays per file; the symbols are named
# after the files (Inter-Medium.otf gives sv_fonts::InterMedium_otf).
juce_add_binary_data(sorvane_ui_fonts NAMESPACE sv_fonts HEADER_NAME SorvaneFonts.h
    SOURCES ${SORVANE_UI_FONT_FILES})
# The framework's rule depends only on the list of files; regenerate when a
# package update changes a file as well.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_sorvane_ui_fonts/JuceLibraryCode/BinaryData1.cpp
    DEPENDS ${SORVANE_UI_FONT_FILES}
    APPEND)

target_link_libraries(sorvane_ui PRIVATE sorvane_ui_fonts)
