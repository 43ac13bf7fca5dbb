# cmake -DPROGRAM=<path> -DRUNS=<n> [-DARGS=<a;b>] [-DLIMIT=<seconds>] [-DEMULATOR=<wine>] -P RunRepeatedly.cmake
# Runs the program n times with the arguments; fails on the first run that
# does not exit with 0, a crash, or a run still going after LIMIT seconds
# (a hang), which is ended.
if(NOT DEFINED LIMIT)
  set(LIMIT 600)
endif()
foreach(_run RANGE 1 ${RUNS})
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS} TIMEOUT ${LIMIT} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
                  ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "run ${_run} of ${RUNS} ended with ${_rc}\n${_out}\n${_err}")
  endif()
endforeach()
message(STATUS "${RUNS} runs ended cleanly\n${_out}")
