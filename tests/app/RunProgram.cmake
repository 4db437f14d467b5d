# Starts the program for real under Xvfb from its generated game folder, each run with an automated-run folder of
# its own: a quick match that stops at its first screenshot (exit 0, the log and crash reports in that folder,
# the render device's fall-back to OpenGL, the picture written), a missing island (exit 1), an automated-run
# folder that cannot be made (exit 1 with its message), and the server road's short arena run on loopback.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(expect_log log)
    foreach(expected IN LISTS ARGN)
        if(NOT log MATCHES "${expected}")
            message(FATAL_ERROR "missing from the log: ${expected}\n${log}")
        endif()
    endforeach()
endfunction()

# A quick match, stopped at its first screenshot; it writes nothing into the game folder.
get_filename_component(game "${PROGRAM}" DIRECTORY)
file(GLOB game_before RELATIVE "${game}" "${game}/*")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TAVROK_QUICK=1 TAVROK_STOP=05_bus
                        xvfb-run -a "${PROGRAM}" --autotest "${WORK}/auto" --size 640x360
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
file(READ "${WORK}/auto/KelmorTavrok.log" log)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "quick run: exit code ${result}, expected 0\n${log}${err}")
endif()
expect_log("${log}"
    "LogInit: Display: Kelmor Tavrok \\(Kelmor Engine 0\\.95\\) - game folder: "
    "LogInit: Error: Vulkan could not start \\([^)]*\\): the game runs on OpenGL"
    "LogInit: Display: Crash reports of Kelmor Tavrok go to "
    "LogGame: Display: Kelmor Tavrok ready \\([0-9]+ weapons, [0-9]+ items, [0-9]+ outfits\\)"
    "LogAutomation: Display: Screenshot 05_bus\\.png \\(draw calls [0-9]+, visible -?[0-9]+, culled [0-9]+, tris ")
if(NOT EXISTS "${WORK}/auto/05_bus.png" OR NOT EXISTS "${WORK}/auto/KelmorTavrok_settings.json")
    message(FATAL_ERROR "the quick run left no 05_bus.png or no settings file in its folder")
endif()
file(GLOB game_after RELATIVE "${game}" "${game}/*")
if(NOT game_before STREQUAL game_after)
    message(FATAL_ERROR "the automated run wrote into the game folder: ${game_before} -> ${game_after}")
endif()
file(GLOB markers "${WORK}/auto/*.running")
if(markers)
    message(FATAL_ERROR "the run's marker file was left behind: ${markers}")
endif()
if(log MATCHES "GLFW error|closed unexpectedly")
    message(FATAL_ERROR "the window library reported an error:\n${log}")
endif()

# A missing island ends the start with exit code 1.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TAVROK_LEVEL=${WORK}/missing.klevel
                        xvfb-run -a "${PROGRAM}" --autotest "${WORK}/noisland" -opengl
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
file(READ "${WORK}/noisland/KelmorTavrok.log" log)
if(NOT result EQUAL 1)
    message(FATAL_ERROR "missing island: exit code ${result}, expected 1\n${log}")
endif()
expect_log("${log}" "LogGame: Error: Could not load the island .*missing\\.klevel"
                    "LogInit: Error: Kelmor Tavrok could not start")

# An automated-run folder below a file cannot be made.
file(WRITE "${WORK}/afile" "")
execute_process(COMMAND "${PROGRAM}" --autotest "${WORK}/afile/run"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 1 OR NOT err MATCHES "Could not create the automated-run folder .*afile/run: ")
    message(FATAL_ERROR "unmakeable run folder: exit code ${result}\n${err}")
endif()

# The server road: a short bots-only arena on loopback, its log where "-log" says.
execute_process(COMMAND python3 -c "import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
                OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${PROGRAM}" -server -mode arena -startempty -local -port ${port} -lobby 1 -seconds 3
                        -log "${WORK}/server/KelmorTavrokServer.log"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT result EQUAL 0 OR NOT EXISTS "${WORK}/server/KelmorTavrokServer.log")
    message(FATAL_ERROR "server road: exit code ${result}\n${out}${err}")
endif()
