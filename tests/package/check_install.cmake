# Installs the build tree BUILD into PREFIX (emptied first) and checks what lands there.
#   cmake -DBUILD=<dir> -DPREFIX=<dir> -DOBJDUMP=<objdump> -DWINDRES=<windres> -DBUILT=<dll>
#         -DVERSION=<x.y.z> -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

# The file list, exactly.
file(GLOB_RECURSE found RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT found)
set(expected
    QorHookPlatformLog.dll
    README.txt
    LICENSE
    include/QorHookPlatformLog.h
    examples/plugin/example_plugin.c
    licenses/GCC-runtime-exception.txt
    licenses/SQLite.txt
    licenses/mingw-w64-runtime.txt)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "install tree: '${found}'\nexpected exactly: '${expected}'")
endif()

set(dll "${PREFIX}/QorHookPlatformLog.dll")
function(run out)  # run(<variable> <command>...): the command's standard output, or fail
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Stripped: no debugging or symbol sections, but the link to the debug file and the resource.
run(sections "${OBJDUMP}" -h "${dll}")
if(sections MATCHES "\\.debug_")
  message(FATAL_ERROR "the installed DLL still carries debugging sections:\n${sections}")
endif()
foreach(section .text .edata .idata .reloc .rsrc .gnu_debuglink)
  string(REPLACE "." "\\." pattern "${section}")
  if(NOT sections MATCHES " ${pattern} ")
    message(FATAL_ERROR "the installed DLL has no ${section} section:\n${sections}")
  endif()
endforeach()

# The same binary face as the built DLL: import and export tables, and the version resource.
function(tables out file)
  run(dump "${OBJDUMP}" -p "${file}")
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_]+" exports "${dump}")
  set(${out} "${imports};${exports}" PARENT_SCOPE)
endfunction()
tables(installed_tables "${dll}")
tables(built_tables "${BUILT}")
if(NOT installed_tables STREQUAL built_tables OR installed_tables STREQUAL ";")
  message(FATAL_ERROR "imports/exports differ: installed '${installed_tables}', built '${built_tables}'")
endif()
run(installed_rc "${WINDRES}" -i "${dll}" -O rc)
run(built_rc "${WINDRES}" -i "${BUILT}" -O rc)
if(NOT installed_rc STREQUAL built_rc OR NOT installed_rc MATCHES "VALUE \"FileVersion\", \"${VERSION}\""
   OR NOT installed_rc MATCHES "VALUE \"LegalCopyright\", \"[^\"]*the QorHookPlatformLog authors")
  message(FATAL_ERROR "version resource of the installed DLL:\n${installed_rc}\nbuilt:\n${built_rc}")
endif()

# The README names the version and the files it speaks of.
file(READ "${PREFIX}/README.txt" readme)
foreach(text "QorHookPlatformLog ${VERSION}" "AuditTranslate.db" "QorHookPlatformLog.dll.debug"
             "QorKvMQApi.dll" "QorSEProvider.dll" "QorKvXml.dll" "HookPlatform/RegHookLog"
             "QOR_HOOK_HOOKPLATFORM_AUDIT_EVENT" "COINIT_MULTITHREADED" "FreeLibrary"
             "GetTickCount64" "DWARF" "LICENSE" "include/QorHookPlatformLog.h")
  string(FIND "${readme}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.txt does not mention '${text}'")
  endif()
endforeach()
message(STATUS "install tree: ${found}")
