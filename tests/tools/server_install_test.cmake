# Installs the gateway's component into a scratch prefix and checks what landed: the program,
# runnable, and its systemd unit naming that program, restarting on failure, with a raised
# open-file limit.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
        --component server
    RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${installed})")
endif()
set(program ${PREFIX}/bin/kalvoren-backend)
set(unit ${PREFIX}/lib/systemd/system/kalvoren-backend.service)
if(NOT EXISTS ${program})
    message(FATAL_ERROR "the program is not at ${program}")
endif()
execute_process(COMMAND ${program} --help RESULT_VARIABLE ran OUTPUT_VARIABLE help)
if(NOT ran EQUAL 0 OR NOT help MATCHES "--data")
    message(FATAL_ERROR "the installed program does not run: ${ran}")
endif()
if(NOT EXISTS ${unit})
    message(FATAL_ERROR "the service unit is not at ${unit}")
endif()
file(READ ${unit} text)
foreach(line "ExecStart=${program} --data /var/lib/kalvoren-plus" "Restart=on-failure"
        "LimitNOFILE=65536" "WantedBy=multi-user.target")
    string(FIND "${text}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the unit lacks \"${line}\":\n${text}")
    endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
