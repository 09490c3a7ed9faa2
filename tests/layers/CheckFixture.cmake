cmake_minimum_required(VERSION 3.25)
# Runs the layers check on a small tree with known faults and compares what
# it reports with the table below: each fault found, nothing allowed reported.
#   cmake -DCHECK=<CheckLayers.cmake> -P CheckFixture.cmake
set(fixture ${CMAKE_CURRENT_LIST_DIR}/fixture)
set(expected
  "core/Plug.cpp includes \"reverb/Reverb.h\", outside the layers core builds on"
  "core/Probe.cpp includes \"tests/Support.h\", outside the layers core builds on"
  "platform/Clock.h includes \"core/Plug.h\", outside the layers platform builds on"
  "reverb/Reverb.h includes \"Local.h\", which names no folder"
)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${fixture} -DLAYERS=${fixture}/layers.txt -P ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${out}")
endif()
string(REGEX MATCHALL "[a-z]+/[A-Za-z]+\\.(h|cpp) includes [^\n]*" found "${out}")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " foundText "${found}")
  string(REPLACE ";" "\n  " expectedText "${expected}")
  message(FATAL_ERROR "the check reported\n  ${foundText}\ninstead of\n  ${expectedText}")
endif()
