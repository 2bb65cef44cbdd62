# Fails unless the module, as the target's loader sees it, is built for PROCESSOR, defines exactly
# GetAPITable and gTable, needs the device's libraries, JsonCpp and the C and C++ runtime and
# nothing else, and lays gTable out as the target's ABI does: the nine methods and the end row,
# each a pointer, an int32_t padded to a pointer's alignment, and two pointers.
#   cmake -DMODULE=... -DNM=... -DREADELF=... -DPROCESSOR=... -DPOINTER_BITS=... [-DREDZONES=ON]
#         -P check-binary.cmake
function(run variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()

set(machine_of_x86_64 "Advanced Micro Devices X86-64")
set(machine_of_aarch64 "AArch64")
set(machine_of_arm "ARM")
set(row_bytes_of_64 32)
set(row_bytes_of_32 16)

run(header ${READELF} -h ${MODULE})
if(DEFINED machine_of_${PROCESSOR})
  if(NOT header MATCHES "Machine: +${machine_of_${PROCESSOR}}\n")
    message(FATAL_ERROR "${MODULE} is not built for ${PROCESSOR}: ${header}")
  endif()
endif()

run(symbols ${NM} -D --defined-only ${MODULE})
string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
string(REPLACE "\n" "" names "${names}")
list(SORT names)
if(NOT names STREQUAL "GetAPITable;gTable")
  message(FATAL_ERROR "exported: ${names}")
endif()

run(dynamic ${READELF} -dW ${MODULE})
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
set(needed "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  list(APPEND needed ${library})
endforeach()
foreach(library libwebapi-VRA5.so libtaluusbmodem.so.6 "libjsoncpp.so.[0-9]+")
  if(NOT needed MATCHES "(^|;)${library}(;|$)")
    message(FATAL_ERROR "${MODULE} does not need ${library}; it needs: ${needed}")
  endif()
endforeach()
set(all_needed ${needed})
list(FILTER needed EXCLUDE REGEX
     "^(libwebapi-VRA5\\.so|libtaluusbmodem\\.so\\.6|libjsoncpp\\.so\\.[0-9]+|libstdc\\+\\+\\.so\\.6|libm\\.so\\.6|libgcc_s\\.so\\.1|libc\\.so\\.6)$")
if(needed)
  message(FATAL_ERROR "${MODULE} needs more than the device's libraries: ${needed}")
endif()

run(table ${READELF} -sW --dyn-syms ${MODULE})
if(NOT table MATCHES "\n *[0-9]+: [0-9a-f]+ +([0-9]+) OBJECT +GLOBAL +DEFAULT +[0-9]+ gTable\n")
  message(FATAL_ERROR "gTable is not an exported object: ${table}")
endif()
math(EXPR expected "10 * ${row_bytes_of_${POINTER_BITS}}")
# AddressSanitizer pads every global with a red zone that its symbol's size counts.
if(REDZONES AND CMAKE_MATCH_1 GREATER expected)
  set(CMAKE_MATCH_1 ${expected})
endif()
if(NOT CMAKE_MATCH_1 EQUAL expected)
  message(FATAL_ERROR "gTable has ${CMAKE_MATCH_1} bytes, not ${expected}: 10 rows of "
                      "${row_bytes_of_${POINTER_BITS}}")
endif()
list(JOIN all_needed " " all_needed)
message(STATUS "${PROCESSOR}: exports GetAPITable and gTable (10 rows of "
               "${row_bytes_of_${POINTER_BITS}} bytes), needs ${all_needed}")
