# Runs the debug channel probe (through the cross-compiling emulator, if any) and checks that its
# two lines and the module's line appear on standard error, where the platform reports the real
# debug channel.
#   cmake -DPROBE=<exe> [-DEMULATOR=<wine>] -P check_debug_channel.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${EMULATOR} ${PROBE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "probe failed (${result}):\n${out}\n${err}")
endif()
foreach(line qorhook-probe-wide qorhook-probe-narrow
             "HookPlatformLog_<Audit><Type>probe</Type><From>qorhook-probe-module</From></Audit>")
  if(NOT err MATCHES "${line}")
    message(FATAL_ERROR "'${line}' not reported on the debug channel; standard error was:\n${err}")
  endif()
endforeach()
# Standard error is the channel only on Linux: there every line it writes ends in a line end,
# so that the module's lines, which carry none, do not run together.
if(NOT EMULATOR)
  foreach(line qorhook-probe-wide qorhook-probe-narrow "</Audit>")
    if(NOT err MATCHES "${line}\n")
      message(FATAL_ERROR "'${line}' has no line end on the debug channel:\n${err}")
    endif()
  endforeach()
endif()
message(STATUS "debug channel:\n${err}")
