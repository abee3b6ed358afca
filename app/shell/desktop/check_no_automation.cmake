# Fails when the program at PROGRAM calls any automation or inspector function
# of WebKit: only the test build may drive or inspect the window.
execute_process(COMMAND nm -D --undefined-only ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
if(NOT symbols MATCHES "webkit_web_context_new_ephemeral")
  message(FATAL_ERROR "the symbol list of ${PROGRAM} does not look like the program's")
endif()
string(REGEX MATCHALL "[A-Za-z_0-9]*(automation|inspector)[A-Za-z_0-9]*" found "${symbols}")
if(found)
  message(FATAL_ERROR "${PROGRAM} links: ${found}")
endif()
