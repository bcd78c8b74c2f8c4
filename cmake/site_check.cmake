# The native build's fingerprints of every program's trajectory, which the
# page's check of a browser compares its own with: cmake -DTOOL=orbits
# -DOUTPUT=DIR/check.txt -P site_check.cmake writes, for each program the
# tool lists, "PROGRAM PASS FINGERPRINT" every 100th pass to 10,000. Any
# failure of the tool stops the build with no file written.
execute_process(COMMAND ${TOOL} list OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR listed STREQUAL "")
  message(FATAL_ERROR "${TOOL} list: ${status}")
endif()
string(REGEX MATCHALL "(^|\n)[^ \n]+" programs "${listed}")
set(lines "")
foreach(program IN LISTS programs)
  string(STRIP "${program}" program)
  execute_process(COMMAND ${TOOL} trace ${program} --steps 10000 --every 100 --format hash
                  OUTPUT_VARIABLE trace RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR trace STREQUAL "")
    message(FATAL_ERROR "${TOOL} trace ${program}: ${status}")
  endif()
  string(REGEX REPLACE "([^\n]+)\n" "${program} \\1\n" trace "${trace}")
  string(APPEND lines "${trace}")
endforeach()
file(WRITE ${OUTPUT}.new "${lines}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
