# Checks the Linux module's dynamic symbol table: exactly the four exports are defined, nothing
# else of the module leaks out. Run as: cmake -DNM=nm -DSO=<file> -DEXPORTS=a;b;c;d -P check_so.cmake
execute_process(COMMAND ${NM} -D --defined-only ${SO}
  OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${SO}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(defined "")
foreach(line ${lines})
  # "<address> <kind> <name>"; only functions and data count, not the loader's own markers.
  if(line MATCHES "^[0-9a-f]+ [TDBRVW] ([^ ]+)$")
    list(APPEND defined ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT defined)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "exports of ${SO}: ${defined}; expected exactly: ${expected}")
endif()
message(STATUS "exports: ${defined}")
