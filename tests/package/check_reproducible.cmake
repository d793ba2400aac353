# Two clones of one commit, in folders of different names, each configured with the win32 preset
# and packed as scripts/package.sh packs it: the stripped DLL, its debug file and both zips must be
# the same bytes.
#   cmake -DSOURCE=<tree> -DWORK=<dir> [-DCOMMIT=<commit>] [-DJOBS=<n>] -P check_reproducible.cmake
# The i686 dependencies come from QOR_WIN32_DEPS, as for any win32 configuration.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED JOBS)
  set(JOBS 4)
endif()

# run(<folder> <command>...): the command in <folder>, or fail with its output; a step that has
# not ended within 10 minutes is ended and named.
function(run)
  list(POP_FRONT ARGN folder)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${folder}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE text ERROR_VARIABLE text TIMEOUT 600)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${text}")
  endif()
endfunction()

if(NOT DEFINED COMMIT)
  execute_process(COMMAND git -C "${SOURCE}" rev-parse HEAD OUTPUT_VARIABLE COMMIT
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(clones "${WORK}/first" "${WORK}/second-clone")
foreach(clone IN LISTS clones)
  run("${WORK}" git clone --quiet --no-hardlinks "${SOURCE}" "${clone}")
  run("${clone}" git checkout --quiet --detach "${COMMIT}")
  run("${clone}" "${CMAKE_COMMAND}" --preset win32)
  run("${clone}" "${CMAKE_COMMAND}" --build --preset win32 -j${JOBS}
      --target qor_package_stage qor_tools_package)
  run("${clone}/build/win32" cpack --config CPackConfig.cmake)
endforeach()

file(GLOB packed LIST_DIRECTORIES false RELATIVE "${WORK}/first/build/win32"
     "${WORK}/first/build/win32/package/*")
set(compared package-stage/QorHookPlatformLog.dll ${packed})
set(differ "")
foreach(file IN LISTS compared)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/first/build/win32/${file}"
                          "${WORK}/second-clone/build/win32/${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND differ "${file}")
  endif()
endforeach()
list(LENGTH packed packedCount)
if(packedCount LESS 3)
  message(FATAL_ERROR "expected two zips and the debug file in package/, found: ${packed}")
endif()
if(differ)
  message(FATAL_ERROR "two clones of ${COMMIT} differ in: ${differ} (${WORK})")
endif()
message(STATUS "two clones of ${COMMIT} give the same bytes: ${compared}")
file(REMOVE_RECURSE "${WORK}")
