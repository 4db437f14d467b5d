# Starts the program under Xvfb with an automated-run folder and checks the
# client road as far as it goes: the log file in that folder, the first line,
# the render device's failure with the fall-back to OpenGL, and the end of the
# road with exit code 1. Then the server road's end.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND xvfb-run -a "${PROGRAM}" --autotest "${WORK}/auto" --size 1280x720
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 1)
    message(FATAL_ERROR "exit code ${result}, expected 1\n${out}${err}")
endif()
file(READ "${WORK}/auto/KelmorTavrok.log" log)
foreach(expected
        "LogInit: Display: Kelmor Tavrok \\(Kelmor Engine 0\\.95\\) - game folder: "
        "LogInit: Error: Vulkan could not start \\(Vulkan: [^)]*\\): the game runs on OpenGL"
        "LogInit: Display: Crash reports of Kelmor Tavrok go to "
        "LogInit: Error: The game application is not available yet: the game cannot start")
    if(NOT log MATCHES "${expected}")
        message(FATAL_ERROR "missing from the log: ${expected}\n${log}")
    endif()
endforeach()
file(GLOB markers "${WORK}/auto/*.running")
if(markers)
    message(FATAL_ERROR "the run's marker file was left behind: ${markers}")
endif()
if(log MATCHES "GLFW error|closed unexpectedly")
    message(FATAL_ERROR "the window library reported an error:\n${log}")
endif()
execute_process(COMMAND "${PROGRAM}" -server RESULT_VARIABLE result OUTPUT_VARIABLE out)
if(NOT result EQUAL 1 OR NOT out MATCHES "The dedicated server is not available yet")
    message(FATAL_ERROR "server road: exit code ${result}\n${out}")
endif()
