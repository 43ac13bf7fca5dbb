cmake_minimum_required(VERSION 3.25)
# Checks the library's DLLs as a host's loader sees them, with the build
# machine's objdump: 32-bit x86 DLLs; Halvane.dll exports createHalvane
# (its C++ name) and nothing else and imports Fennick, Quorrel and ACE, so
# that a missing one fails the host's load; the stand-ins export what they
# export on Linux.
#   cmake -DOUT_DIR=... -DOBJDUMP=... -P CheckDllFiles.cmake
foreach(var OUT_DIR OBJDUMP)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

set(failures "")

# Reads one DLL's export names and imported DLL names.
function(read_dll name exports_var imports_var)
  execute_process(COMMAND ${OBJDUMP} -p ${OUT_DIR}/${name} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${OUT_DIR}/${name} failed")
  endif()
  if(NOT headers MATCHES "file format pei-i386")
    set(failures "${failures};${name} is not a 32-bit x86 PE file" PARENT_SCOPE)
  endif()
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${headers}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
  set(exports "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" entry "${entry}")
    list(APPEND exports "${entry}")
  endforeach()
  list(SORT exports)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  string(REPLACE "DLL Name: " "" imports "${imports}")
  set(${exports_var} "${exports}" PARENT_SCOPE)
  set(${imports_var} "${imports}" PARENT_SCOPE)
endfunction()

function(expect_exports name)
  read_dll(${name} exports imports)
  set(wanted ${ARGN})
  list(SORT wanted)
  if(NOT exports STREQUAL wanted)
    set(failures "${failures};${name} exports '${exports}', expected '${wanted}'" PARENT_SCOPE)
  else()
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

expect_exports(Halvane.dll _Z13createHalvaneP13HalvaneNotify)
read_dll(Halvane.dll exports imports)
foreach(dll Fennick.dll Quorrel.dll libACE.dll)
  if(NOT dll IN_LIST imports)
    list(APPEND failures "Halvane.dll does not import ${dll} at load time (imports: ${imports})")
  endif()
endforeach()
expect_exports(Fennick.dll fennickSetSink logModuleInitByConfigFile trace trace_fun)
expect_exports(Quorrel.dll _Z13createQuorrelv _Z20set_quorrel_tracefunSt8functionIFvjPKcPcEE
               _Z15quorrelSnapshotP11QuorrelIntfP15QuorrelSnapshot _Z16quorrelEmitTracejPKcS0_
               _Z19quorrelCreatedCountv)

list(FILTER failures EXCLUDE REGEX "^$")
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "The DLLs differ from what a host expects:\n  ${text}")
endif()
message(STATUS "Halvane.dll: createHalvane only, imports Fennick, Quorrel and ACE; stand-ins' exports as on Linux")
