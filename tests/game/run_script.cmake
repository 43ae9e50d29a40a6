# Runs the game headless on a fresh data folder with a script; fails when the
# game exits with anything but 0. SCRIPT2, when given, is a second launch on
# the data folder the first one left.
#   cmake -DGAME=<exe> -DSCRIPT=<file> -DDATA=<folder> -DSCENE=<name> [-DSCRIPT2=<file>] -P run_script.cmake
file(REMOVE_RECURSE "${DATA}")
file(MAKE_DIRECTORY "${DATA}")
execute_process(
  COMMAND "${GAME}" --headless --data-dir "${DATA}" --start-scene "${SCENE}" --script "${SCRIPT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (exit ${result})")
endif()
if(DEFINED SCRIPT2)
  execute_process(
    COMMAND "${GAME}" --headless --data-dir "${DATA}" --start-scene "${SCENE}" --script "${SCRIPT2}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SCRIPT2} failed (exit ${result})")
  endif()
endif()
