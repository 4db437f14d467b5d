# Starts the program with an automated-run folder and checks its first steps:
# the log file in that folder, the first line, the road's end and exit code 1.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${PROGRAM}" --autotest "${WORK}/auto" --size 1280x720
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 1)
    message(FATAL_ERROR "exit code ${result}, expected 1\n${out}${err}")
endif()
file(READ "${WORK}/auto/KelmorTavrok.log" log)
if(NOT log MATCHES "LogInit: Display: Kelmor Tavrok \\(Kelmor Engine 0\\.95\\) - game folder: ")
    message(FATAL_ERROR "first line missing from the log:\n${log}")
endif()
if(NOT log MATCHES "LogInit: Error: The game client is not available yet")
    message(FATAL_ERROR "road end missing from the log:\n${log}")
endif()
execute_process(COMMAND "${PROGRAM}" -server RESULT_VARIABLE result OUTPUT_VARIABLE out)
if(NOT result EQUAL 1 OR NOT out MATCHES "The dedicated server is not available yet")
    message(FATAL_ERROR "server road: exit code ${result}\n${out}")
endif()
