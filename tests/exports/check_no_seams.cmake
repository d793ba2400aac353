# Checks that the shipped module holds none of the tests' pieces for the poller: its whole symbol
# table (not only the exports) names no test pace and nothing of tests/support, while it does name
# the module's own pace, which shows that the table was there to read. PIECES, when given, names
# other pieces to look for instead (a thread library's). Run as:
#   cmake -DTOOL=<nm or objdump> -DTOOL_ARGS=<args> -DMODULE=<file> [-DPIECES=a;b]
#         -P check_no_seams.cmake
execute_process(COMMAND ${TOOL} ${TOOL_ARGS} ${MODULE} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${MODULE}")
endif()
if(NOT table MATCHES "StorePace")
  message(FATAL_ERROR "${MODULE}: no symbol table to read (StorePace is not named)")
endif()
if(NOT PIECES)
  set(PIECES ScriptedPace testsupport scripted_pace FailAllocations)
endif()
foreach(seam IN LISTS PIECES)
  if(table MATCHES "${seam}")
    string(REGEX MATCHALL "[^\n]*${seam}[^\n]*" lines "${table}")
    message(FATAL_ERROR "${MODULE} holds the test piece ${seam}: ${lines}")
  endif()
endforeach()
message(STATUS "${MODULE}: none of ${PIECES}")
