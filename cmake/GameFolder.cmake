# The default game folder beside the program: the marks the program looks for
# ("assets/tavrok" and "Levels") and the fonts it ships with their licences.
file(MAKE_DIRECTORY "${KELMOR_GAME_DIR}/assets/tavrok" "${KELMOR_GAME_DIR}/Levels"
     "${KELMOR_GAME_DIR}/assets/fonts" "${KELMOR_GAME_DIR}/assets/icons" "${KELMOR_GAME_DIR}/assets/sounds")
set(kelmor_font_sources
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"
    "/usr/share/doc/fonts-roboto-unhinted/copyright")
foreach(source IN LISTS kelmor_font_sources)
    if(EXISTS "${source}")
        get_filename_component(name "${source}" NAME)
        if(name STREQUAL "copyright")
            set(name "Roboto-LICENSE.txt")
        endif()
        configure_file("${source}" "${KELMOR_GAME_DIR}/assets/fonts/${name}" COPYONLY)
    endif()
endforeach()
