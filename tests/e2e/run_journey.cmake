# Runs one journey through talwern-replay and compares what it left with the
# journey's expected files. Called by CTest as
#   cmake -DREPLAY=... -DJOURNEY=<folder> -DWORK=<scratch folder> -P run_journey.cmake
#
# Two things are normalised before comparing, both because the expected
# files are written by hand: the location of a report (" at address
# 1F3A:0C93") depends on where the statement sits in the sources and reads
# XXXX:XXXX, and trailing blanks of the text screen are dropped (after the
# shape of the file has been checked: 25 rows of exactly 80 bytes).

cmake_minimum_required(VERSION 3.25)

set(failures "")

function(fail what)
  set(failures "${failures}${what}\n" PARENT_SCOPE)
endfunction()

function(read_file path out)
  if(EXISTS "${path}")
    file(READ "${path}" content)
  else()
    set(content "<missing>")
  endif()
  set(${out} "${content}" PARENT_SCOPE)
endfunction()

function(mask_addresses text out)
  string(REGEX REPLACE " at address [0-9A-F][0-9A-F][0-9A-F][0-9A-F]:[0-9A-F][0-9A-F][0-9A-F][0-9A-F]"
                       " at address XXXX:XXXX" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Compares two texts; on a difference keeps both and shows a diff when one can be had.
function(compare what expected actual)
  if(expected STREQUAL actual)
    return()
  endif()
  file(WRITE "${WORK}/expected-${what}" "${expected}")
  file(WRITE "${WORK}/actual-${what}" "${actual}")
  find_program(diff_tool diff)
  if(diff_tool)
    execute_process(COMMAND ${diff_tool} -u "${WORK}/expected-${what}" "${WORK}/actual-${what}"
                    OUTPUT_VARIABLE difference)
  endif()
  fail("${what} differs (${WORK}/expected-${what} vs ${WORK}/actual-${what}):\n${difference}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(arguments --text "${WORK}/text.txt" --log "${WORK}/log.txt" --screen "${WORK}/screen.pbm")
if(EXISTS "${JOURNEY}/options")
  file(STRINGS "${JOURNEY}/options" options)
  list(APPEND arguments ${options})
endif()
set(input "")
if(EXISTS "${JOURNEY}/keys-on-stdin")
  set(input INPUT_FILE "${JOURNEY}/keys")
else()
  list(APPEND arguments --keys "${JOURNEY}/keys")
endif()

execute_process(COMMAND "${REPLAY}" ${arguments} ${input}
                OUTPUT_FILE "${WORK}/stdout" ERROR_FILE "${WORK}/stderr" RESULT_VARIABLE status)

set(expected_status 0)
if(EXISTS "${JOURNEY}/status")
  file(STRINGS "${JOURNEY}/status" expected_status LIMIT_COUNT 1)
endif()
if(NOT status STREQUAL expected_status)
  read_file("${WORK}/stderr" errors)
  fail("exit status ${status}, expected ${expected_status}; standard error:\n${errors}")
endif()

# A run refused before the program starts writes none of its outputs.
if(expected_status STREQUAL "2")
  foreach(output text.txt log.txt screen.pbm)
    if(EXISTS "${WORK}/${output}")
      fail("${output} was written by a run that should not have started")
    endif()
  endforeach()
endif()

if(EXISTS "${JOURNEY}/screen.txt")
  read_file("${WORK}/text.txt" text)
  string(LENGTH "${text}" length)
  if(NOT length EQUAL 2025)
    fail("text screen has ${length} bytes, not 25 rows of 80 bytes and a line feed")
  else()
    foreach(row RANGE 24)
      math(EXPR end "${row} * 81 + 80")
      string(SUBSTRING "${text}" ${end} 1 line_feed)
      if(NOT line_feed STREQUAL "\n")
        fail("text screen row ${row} (from 0) is not 80 bytes and a line feed")
      endif()
    endforeach()
  endif()
  mask_addresses("${text}" text)
  string(REGEX REPLACE " +\n" "\n" text "${text}")
  file(READ "${JOURNEY}/screen.txt" expected)
  compare(screen.txt "${expected}" "${text}")
endif()

if(EXISTS "${JOURNEY}/stdout.txt")
  # Line ends of reports are CR LF; the expected file spells a CR as \r.
  read_file("${WORK}/stdout" output)
  mask_addresses("${output}" output)
  string(REPLACE "\r" "\\r" output "${output}")
  file(READ "${JOURNEY}/stdout.txt" expected)
  compare(stdout.txt "${expected}" "${output}")
endif()

if(EXISTS "${JOURNEY}/stderr.txt")
  read_file("${WORK}/stderr" errors)
  string(REPLACE "${JOURNEY}/" "" errors "${errors}")
  file(READ "${JOURNEY}/stderr.txt" expected)
  compare(stderr.txt "${expected}" "${errors}")
endif()

if(EXISTS "${JOURNEY}/log.txt")
  read_file("${WORK}/log.txt" log)
  file(READ "${JOURNEY}/log.txt" expected)
  compare(log.txt "${expected}" "${log}")
endif()

if(EXISTS "${JOURNEY}/screen.pbm")
  if(NOT EXISTS "${WORK}/screen.pbm")
    fail("screen.pbm was not written")
  else()
    file(SHA256 "${JOURNEY}/screen.pbm" expected)
    file(SHA256 "${WORK}/screen.pbm" actual)
    if(NOT expected STREQUAL actual)
      fail("screen.pbm differs from ${JOURNEY}/screen.pbm (written to ${WORK}/screen.pbm)")
    endif()
  endif()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "journey ${JOURNEY}:\n${failures}")
endif()
