# Packs a folder into a zip as every build of one commit packs it: each entry's time set to one
# time (the commit's), the entries in sorted order, no extra fields (no access or change times,
# which no one can set, no owner), times written in UTC. CMake's own zip writer stores the access
# and change times of each file, so the zips are packed with Info-ZIP's zip.
#
#   qor_pack_zip(<zip program> <parent folder> <top folder's name> <zip> <seconds since 1970>)
# or as a script, for a build step:
#   cmake -DZIP_PROGRAM=<zip> -DPARENT=<dir> -DNAME=<name> -DZIP=<zip> -DEPOCH=<s> -P QorPackZip.cmake
function(qor_pack_zip zip_program parent name zip epoch)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${parent}" "${parent}/${name}/*")
  list(SORT entries)
  execute_process(COMMAND touch -h -d "@${epoch}" ${entries} "${name}"
                  WORKING_DIRECTORY "${parent}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot set the times of ${parent}/${name}")
  endif()
  list(JOIN entries "\n" lines)
  file(WRITE "${zip}.entries" "${lines}\n")
  file(REMOVE "${zip}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${zip_program}" -X -q -@ "${zip}"
                  INPUT_FILE "${zip}.entries" WORKING_DIRECTORY "${parent}"
                  RESULT_VARIABLE result ERROR_VARIABLE problem)
  file(REMOVE "${zip}.entries")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot pack ${zip}: ${problem}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  qor_pack_zip("${ZIP_PROGRAM}" "${PARENT}" "${NAME}" "${ZIP}" "${EPOCH}")
endif()
