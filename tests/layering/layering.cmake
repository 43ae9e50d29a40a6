# tr_layering_violations(<src> <out-var>): the include lines under <src> that
# break the layering: a file under platform/ may include only standard and
# third-party headers (<...>) and other platform headers ("platform/...");
# a file under game/ may include no engine header. Each entry reads
# "<file relative to src>: <include line>".
function(tr_layering_violations src out)
  set(found "")
  file(GLOB_RECURSE files RELATIVE "${src}" "${src}/platform/*" "${src}/game/*")
  list(SORT files)
  foreach(rel IN LISTS files)
    if(NOT rel MATCHES "\\.(h|hpp|hh|inl|c|cc|cpp|cxx)$")
      continue()
    endif()
    file(STRINGS "${src}/${rel}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      set(bad OFF)
      if(line MATCHES "#[ \t]*include[ \t]*[<\"](\\./|\\.\\./)*(src/)?engine/")
        set(bad ON)
      elseif(rel MATCHES "^platform/" AND line MATCHES "#[ \t]*include[ \t]*\"" AND
             NOT line MATCHES "#[ \t]*include[ \t]*\"platform/")
        set(bad ON)
      endif()
      if(bad)
        list(APPEND found "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Run as a script (cmake -DSRC=<dir> -P layering.cmake): fails listing the
# violations under SRC.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED SRC)
    message(FATAL_ERROR "pass -DSRC=<source folder>")
  endif()
  tr_layering_violations("${SRC}" violations)
  if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "includes that break the layering (platform/ includes only platform/ and system "
                        "headers; game/ includes no engine/ header):\n  ${text}")
  endif()
  message(STATUS "layering: no platform or game file includes an engine header")
endif()
