# One lobby scenario of an automated run under Xvfb, from a fresh profile in a folder of its own: the program must
# end by itself with exit code 0 and its log must hold every expected line (each a regular expression, given in
# EXPECT, a list). The environment switches come in SWITCHES, a list of "NAME=value".
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${SWITCHES}
                        xvfb-run -a "${PROGRAM}" --autotest "${WORK}" --size ${SIZE} -opengl
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 3000)
file(READ "${WORK}/KelmorTavrok.log" log)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "exit code ${result}, expected 0\n${log}${err}")
endif()
foreach(expected IN LISTS EXPECT)
    if(NOT log MATCHES "${expected}")
        message(FATAL_ERROR "missing from the log: ${expected}\n${log}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
