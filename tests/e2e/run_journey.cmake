# Runs one journey through talwern-replay and compares what it left with the
# journey's expected files. Called by CTest as
#   cmake [-DEMULATOR=...] -DREPLAY=... -DNORMALISE=... -DJOURNEY=<folder> -DWORK=<scratch folder> -P run_journey.cmake
# EMULATOR, a list, is the command that runs the programs of a cross build.
# The text screen, standard output and the plot area of the picture are
# first brought into the form the expected files are written in
# (normalise.cpp); everything else is compared byte for byte.

cmake_minimum_required(VERSION 3.25)

set(failures "")
find_program(diff_tool diff)

# Compares an expected file of the journey with a file of the run.
function(compare name actual)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${JOURNEY}/${name}" "${actual}" RESULT_VARIABLE differs)
  if(NOT differs)
    return()
  endif()
  set(difference "")
  if(diff_tool AND EXISTS "${actual}")
    execute_process(COMMAND ${diff_tool} -u "${JOURNEY}/${name}" "${actual}" OUTPUT_VARIABLE difference)
  endif()
  set(failures "${failures}${name} differs from ${actual}:\n${difference}\n" PARENT_SCOPE)
endfunction()

# The run's file brought into the expected files' form by the normaliser.
function(normalise mode name actual)
  execute_process(COMMAND ${EMULATOR} "${NORMALISE}" ${mode} "${actual}" "${WORK}/actual-${name}"
                  RESULT_VARIABLE status ERROR_VARIABLE problem)
  if(status)
    set(failures "${failures}${name}: ${problem}" PARENT_SCOPE)
    return()
  endif()
  compare(${name} "${WORK}/actual-${name}")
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

execute_process(COMMAND ${EMULATOR} "${REPLAY}" ${arguments} ${input}
                OUTPUT_FILE "${WORK}/stdout" ERROR_FILE "${WORK}/stderr" RESULT_VARIABLE status)

set(expected_status 0)
if(EXISTS "${JOURNEY}/status")
  file(STRINGS "${JOURNEY}/status" expected_status LIMIT_COUNT 1)
endif()
if(NOT status STREQUAL expected_status)
  file(READ "${WORK}/stderr" errors)
  string(APPEND failures "exit status ${status}, expected ${expected_status}; standard error:\n${errors}\n")
endif()

# A run refused before the program starts writes none of its outputs.
if(expected_status STREQUAL "2")
  foreach(output text.txt log.txt screen.pbm)
    if(EXISTS "${WORK}/${output}")
      string(APPEND failures "${output} was written by a run that should not have started\n")
    endif()
  endforeach()
endif()

if(EXISTS "${JOURNEY}/screen.txt")
  normalise(text screen.txt "${WORK}/text.txt")
endif()
if(EXISTS "${JOURNEY}/stdout.txt")
  normalise(stream stdout.txt "${WORK}/stdout")
endif()
if(EXISTS "${JOURNEY}/stderr.txt")
  # Messages name the script by its path; the journey's folder is left out.
  file(READ "${WORK}/stderr" errors)
  string(REPLACE "${JOURNEY}/" "" errors "${errors}")
  file(WRITE "${WORK}/actual-stderr.txt" "${errors}")
  compare(stderr.txt "${WORK}/actual-stderr.txt")
endif()
if(EXISTS "${JOURNEY}/log.txt")
  compare(log.txt "${WORK}/log.txt")
endif()
if(EXISTS "${JOURNEY}/screen.pbm")
  compare(screen.pbm "${WORK}/screen.pbm")
endif()
if(EXISTS "${JOURNEY}/plot.txt")
  # The lit pixels of the plot area, as reference_diagram.py works them out.
  normalise(plot plot.txt "${WORK}/screen.pbm")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "journey ${JOURNEY}:\n${failures}")
endif()
