# Takes the two zips as a user does: packs the product zip with CPack, unpacks it and the tools zip
# into fresh folders, checks their file lists, builds the example plugin from the product zip alone
# with the cross compiler (and, when CLANG_CL and LLD_LINK are given, as MSVC builds it), runs
# the unpacked qorhost.exe (info, then demo) against the unpacked DLL under Wine, and runs each
# build of the example through `run --plugin`: every live and stored record of its type offered
# to it once, none left queued.
#   cmake -DBUILD=<dir> -DWORK=<dir> -DTOOLS_ZIP=<zip> -DVERSION=<x.y.z> -DWINE=<wine> -DCC=<gcc>
#         [-DCLANG_CL=<clang-cl> -DLLD_LINK=<lld-link>] -P check_zips.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/cpack" "${WORK}/product" "${WORK}/tools")

function(run out)  # run(<variable> <command>...): the command's output, or fail
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text
                  WORKING_DIRECTORY "${WORK}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run(ignored cpack --config "${BUILD}/CPackConfig.cmake" -B "${WORK}/cpack")
set(product_name QorHookPlatformLog-${VERSION}-win32)
run(ignored "${CMAKE_COMMAND}" -E chdir "${WORK}/product" "${CMAKE_COMMAND}" -E tar xf
    "${WORK}/cpack/${product_name}.zip")
run(ignored "${CMAKE_COMMAND}" -E chdir "${WORK}/tools" "${CMAKE_COMMAND}" -E tar xf "${TOOLS_ZIP}")
set(product "${WORK}/product/${product_name}")
set(tools "${WORK}/tools/QorHookPlatformLog-tools-${VERSION}-win32")

function(expect_files folder)  # expect_files(<folder> <file>...): exactly these files
  file(GLOB_RECURSE found RELATIVE "${folder}" "${folder}/*")
  set(expected ${ARGN})
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${folder}: '${found}'\nexpected exactly: '${expected}'")
  endif()
endfunction()
set(dll_licenses licenses/GCC-runtime-exception.txt licenses/SQLite.txt
    licenses/mingw-w64-runtime.txt)
expect_files("${product}" QorHookPlatformLog.dll README.txt LICENSE ${dll_licenses}
             include/QorHookPlatformLog.h examples/plugin/example_plugin.c)
expect_files("${tools}" qorhost.exe QorKvMQApi.dll QorSEProvider.dll QorKvXml.dll README.txt LICENSE
             ${dll_licenses} licenses/expat.txt licenses/CLI11.txt licenses/utfcpp.txt)

# A plugin author's build, from the zip alone.
run(ignored "${CC}" -shared -std=c11 -Wall -Wextra -Werror -I "${product}/include"
    "${product}/examples/plugin/example_plugin.c" -o "${WORK}/example_plugin.dll")

set(dll "${product}/QorHookPlatformLog.dll")
# The tools README's layout, both zips unpacked side by side: qorhost.exe finds the DLL itself.
run(ignored "${CMAKE_COMMAND}" -E chdir "${WORK}/tools" "${CMAKE_COMMAND}" -E tar xf
    "${WORK}/cpack/${product_name}.zip")
run(beside "${WINE}" "${tools}/qorhost.exe" info)
string(FIND "${beside}" "Velkar_QorHookPlatformLog" at)
if(at LESS 0)
  message(FATAL_ERROR "qorhost.exe info finds no module beside the tools folder:\n${beside}")
endif()
run(info "${WINE}" "${tools}/qorhost.exe" info "${dll}")
foreach(text "Velkar_QorHookPlatformLog" "${VERSION}")
  string(FIND "${info}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "qorhost.exe info does not show '${text}':\n${info}")
  endif()
endforeach()
run(demo "${WINE}" "${tools}/qorhost.exe" demo "${dll}")
message(STATUS "qorhost.exe info:\n${info}\nqorhost.exe demo:\n${demo}")

# The MSVC build, where clang-cl is at hand: without the C runtime (the example needs none), so
# that no Windows SDK is needed to link it.
set(plugins "${WORK}/example_plugin.dll")
if(CLANG_CL AND LLD_LINK)
  run(ignored "${CLANG_CL}" --target=i686-pc-windows-msvc /c /W4 /WX /O2 /GS-
      /I "${product}/include" "/Fo${WORK}/example_plugin_msvc.obj"
      -- "${product}/examples/plugin/example_plugin.c")
  run(ignored "${LLD_LINK}" /dll /noentry /nodefaultlib /machine:x86
      "/out:${WORK}/example_plugin_msvc.dll" "${WORK}/example_plugin_msvc.obj")
  list(APPEND plugins "${WORK}/example_plugin_msvc.dll")
endif()

# Each build through `run --plugin`, as the tools README shows: two stored records and three live
# ones of its type, one live record of another type.
set(record_of "<Audit><Type>ExampleAudit</Type><N>")
file(WRITE "${WORK}/stored.xml" "${record_of}s1</N></Audit>\n${record_of}s2</N></Audit>\n")
file(WRITE "${WORK}/live.xml" "${record_of}l1</N></Audit>\n<Audit><Type>Other</Type></Audit>\n"
           "${record_of}l2</N></Audit>\n${record_of}l3</N></Audit>\n")
# The machine's queue database, which these runs use: removed afterwards when they made it.
set(queue_file "C:\\windows\\AuditTranslate.db")
execute_process(COMMAND "${WINE}" cmd /c "if exist ${queue_file} echo there"
                OUTPUT_VARIABLE queue_before ERROR_QUIET)
foreach(plugin IN LISTS plugins)
  run(ignored "${WINE}" "${tools}/qorhost.exe" enqueue --type ExampleAudit "${WORK}/stored.xml")
  run(ran "${WINE}" "${tools}/qorhost.exe" run "${dll}" --json --until-idle
      --plugin "${plugin}:ExamplePlugin_Start" --feed "${WORK}/live.xml")
  string(REGEX MATCH "\"plugin_handlers\":\\[{[^]]*}\\]" handlers "${ran}")
  string(REGEX MATCH "\"still_queued\":[0-9]+" queued "${ran}")
  if(NOT handlers MATCHES "\"type\":\"ExampleAudit\",\"id\":[0-9]+,\"live\":3,\"stored\":2}\\]$"
     OR NOT queued STREQUAL "\"still_queued\":0")
    message(FATAL_ERROR "${plugin}: not every record offered once:\n${ran}")
  endif()
  message(STATUS "qorhost.exe run --plugin ${plugin}: ${handlers}")
endforeach()
if(NOT queue_before MATCHES "there")
  execute_process(COMMAND "${WINE}" cmd /c "del ${queue_file}" OUTPUT_QUIET ERROR_QUIET)
endif()
