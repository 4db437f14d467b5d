# The default game folder beside the program, written by the generator in tools/gamegen/ once it is built and
# again whenever it changes. The generator runs in every preset, so it is always built without the sanitizers:
# in the sanitizer build it links copies of the engine libraries it uses ("<library>_plain"), compiled with the
# program's options less the sanitizer flags. Its library (gamegen_core) is also built the ordinary way, for
# the tests.

file(GLOB gamegen_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/gamegen/*.cpp")
list(REMOVE_ITEM gamegen_sources "${CMAKE_SOURCE_DIR}/tools/gamegen/main.cpp")
add_library(gamegen_core STATIC ${gamegen_sources})
target_include_directories(gamegen_core PUBLIC "${CMAKE_SOURCE_DIR}/tools")
target_link_libraries(gamegen_core PUBLIC kelmor_options importers media scene gameplay_data audio_dsp PkgConfig::SNDFILE)
target_precompile_headers(gamegen_core REUSE_FROM kelmor_pch)
if(KELMOR_UNITY_BUILD)
    set_target_properties(gamegen_core PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endif()

# gamegen_plain_copy(target out): `out` names a copy of `target` and of every engine library it links, built
# with the program's compile options less the sanitizer flags.
function(gamegen_plain_copy target out)
    set(copy ${target}_plain)
    set(${out} ${copy} PARENT_SCOPE)
    if(TARGET ${copy})
        return()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    set(copy_links "")
    foreach(lib IN LISTS links)
        if(lib STREQUAL "kelmor_options")
            list(APPEND copy_links kelmor_plain_options)
        elseif(lib IN_LIST KELMOR_LAYERS OR lib STREQUAL "glad")
            gamegen_plain_copy(${lib} lib_copy)
            list(APPEND copy_links ${lib_copy})
        elseif(lib)
            list(APPEND copy_links ${lib})
        endif()
    endforeach()
    if(type STREQUAL "INTERFACE_LIBRARY")
        add_library(${copy} INTERFACE)
        set(scope INTERFACE)
    else()
        get_target_property(sources ${target} SOURCES)
        add_library(${copy} STATIC ${sources})
        set(scope PUBLIC)
        foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS UNITY_BUILD UNITY_BUILD_BATCH_SIZE)
            get_target_property(value ${target} ${property})
            if(value)
                set_property(TARGET ${copy} PROPERTY ${property} "${value}")
            endif()
        endforeach()
        get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(reuse)
            target_precompile_headers(${copy} REUSE_FROM kelmor_plain_pch)
        endif()
    endif()
    foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
                     INTERFACE_LINK_OPTIONS)
        get_target_property(value ${target} ${property})
        if(value)
            set_property(TARGET ${copy} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    target_link_libraries(${copy} ${scope} ${copy_links})
endfunction()

if(KELMOR_SANITIZE)
    add_library(kelmor_plain_options INTERFACE)
    get_target_property(options kelmor_options INTERFACE_COMPILE_OPTIONS)
    list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize|^-fno-omit-frame-pointer$")
    target_compile_options(kelmor_plain_options INTERFACE ${options})
    add_library(kelmor_plain_pch STATIC src/Precompiled.cpp)
    target_link_libraries(kelmor_plain_pch PUBLIC kelmor_plain_options nlohmann_json::nlohmann_json glm::glm)
    target_precompile_headers(kelmor_plain_pch PRIVATE src/Precompiled.h)
    gamegen_plain_copy(gamegen_core gamegen_library)
else()
    set(gamegen_library gamegen_core)
endif()
add_executable(gamegen tools/gamegen/main.cpp)
target_link_libraries(gamegen PRIVATE ${gamegen_library})

set(gamegen_stamp "${CMAKE_BINARY_DIR}/gamegen.stamp")
add_custom_command(
    OUTPUT "${gamegen_stamp}"
    COMMAND gamegen "${KELMOR_GAME_DIR}"
    COMMAND ${CMAKE_COMMAND} -E touch "${gamegen_stamp}"
    DEPENDS gamegen
    COMMENT "Generating the game folder")
add_custom_target(game_folder ALL DEPENDS "${gamegen_stamp}")
add_dependencies(KelmorTavrok game_folder)
