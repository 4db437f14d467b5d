# Outside libraries each layer uses. The layers' own dependencies come from
# src/layers.txt; this file adds only what Debian's packages provide.

function(kelmor_link layer)
    get_target_property(type ${layer} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(${layer} INTERFACE ${ARGN})
    else()
        target_link_libraries(${layer} PUBLIC ${ARGN})
    endif()
endfunction()

kelmor_link(core_base Threads::Threads nlohmann_json::nlohmann_json)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
kelmor_link(gl glad PkgConfig::GLFW PkgConfig::EGL)
find_package(ZLIB REQUIRED)
kelmor_link(texture_codecs ZLIB::ZLIB)
kelmor_link(media PkgConfig::STB PkgConfig::WEBP glm::glm)

# Windows, monitors and the X11 window properties of the display services.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
kelmor_link(platform PkgConfig::GLFW PkgConfig::X11)
kelmor_link(display PkgConfig::GLFW PkgConfig::STB glad)
find_package(meshoptimizer REQUIRED)
kelmor_link(mesh glad glm::glm meshoptimizer::meshoptimizer)
kelmor_link(cook meshoptimizer::meshoptimizer) # the vertex and index codecs of cooked models
foreach(layer textures material model lighting)
    kelmor_link(${layer} glad glm::glm)
endforeach()
kelmor_link(app PkgConfig::GLFW glad kelmor_imgui) # the game's screens draw with Dear ImGui
kelmor_link(renderer glad glm::glm)

# Crash reports name the program's own functions: every program that links
# the crash reporter exports its symbols to the dynamic symbol table.
target_link_options(crash INTERFACE -rdynamic)
kelmor_link(scene glm::glm)

# Sound decoding (files told by content) and resampling.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
kelmor_link(audio_decode PkgConfig::SNDFILE PkgConfig::SOXR PkgConfig::VORBISFILE)
# The playback device of the audio engine. SDL's pkg-config flags define
# _REENTRANT, which would switch the shared precompiled header off for every
# user of the engine: only its include folder and libraries are taken.
pkg_check_modules(SDL2 REQUIRED sdl2)
add_library(kelmor_sdl2 INTERFACE)
target_include_directories(kelmor_sdl2 SYSTEM INTERFACE ${SDL2_INCLUDE_DIRS})
target_link_libraries(kelmor_sdl2 INTERFACE ${SDL2_LINK_LIBRARIES})
kelmor_link(audio_engine kelmor_sdl2)

# Rigid bodies, queries, joints, vehicles and ragdolls of the physics world.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
kelmor_link(physics PkgConfig::BULLET glm::glm)
# The movement records of the gameplay framework and the network byte codec.
kelmor_link(gameplay_components glm::glm)
kelmor_link(ai glm::glm) # blackboard vectors and environment query positions
kelmor_link(net_codec glm::glm)
find_package(glslang CONFIG REQUIRED) # material graph tests and benchmark parse the GLSL they get
kelmor_link(rhi glslang::glslang glslang::SPIRV glslang::glslang-default-resource-limits) # graph materials to SPIR-V
set_source_files_properties(src/rhi/RhiMaterialGraph.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr) # no RTTI there
kelmor_link(anim glm::glm)

# The cook compiles Lua scripts to bytecode.
pkg_check_modules(COOK_LUA REQUIRED IMPORTED_TARGET lua5.4)
kelmor_link(cook_plan PkgConfig::COOK_LUA)
kelmor_link(script PkgConfig::COOK_LUA) # the script system's Lua state
kelmor_link(script_graph_compiler PkgConfig::COOK_LUA) # the parse check of generated modules
kelmor_link(script_graph_runtime PkgConfig::COOK_LUA) # the graph runtime host

# Particles: GLM's noise extension drives the noise field and the preset lights.
kelmor_link(particle_emitters glm::glm)
kelmor_link(particle_runtime glm::glm)
kelmor_link(particles nlohmann_json::nlohmann_json glm::glm)
kelmor_link(cameras glm::glm) # the camera manager, gameplay cameras, shakes and modifiers
# The online-services client stands alone: the JSON library and the system's threads and sockets.
kelmor_link(online Threads::Threads nlohmann_json::nlohmann_json)
kelmor_link(importers glm::glm) # the import scene's vectors and the glTF writer
# The UDP transport of play sessions (Debian's ENet 1.3).
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
kelmor_link(net PkgConfig::ENET)
# Dear ImGui (Debian's 1.86 with its GLFW and OpenGL 3 back ends): the game's
# lobby, HUD and overlays draw through its draw lists. A library that draws
# links this target.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
add_library(kelmor_imgui INTERFACE)
target_link_libraries(kelmor_imgui INTERFACE PkgConfig::IMGUI PkgConfig::GLFW)
kelmor_link(game_ui kelmor_imgui) # the lobby toolkit and the HUD helpers
kelmor_link(game_hub kelmor_imgui) # the chat window
kelmor_link(store_monetization kelmor_imgui) # the sandbox ads draw into an ImGui draw list
