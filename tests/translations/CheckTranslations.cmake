# Checks that the Japanese translations are complete: run as
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P CheckTranslations.cmake
# and fails, naming what is missing, when
#   - a text of korvane-convert marked for translation (N_) has no translation in po/ja.po, or
#     only a fuzzy one;
#   - a paragraph of a manual page has none in po/man/ja.po (po4a then leaves it in English).
foreach(var SOURCE_DIR WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGCMP msgcmp REQUIRED)
find_program(PO4A po4a REQUIRED)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/man")
set(failed FALSE)

execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword=N_ -o "${WORK_DIR}/korvane-convert.pot" cli/Options.cpp cli/PathClash.cpp cli/CheckReport.cpp
  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
execute_process(COMMAND ${MSGCMP} po/ja.po "${WORK_DIR}/korvane-convert.pot"
  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "po/ja.po lacks translations of korvane-convert's texts:\n${out}")
  set(failed TRUE)
endif()

# po4a writes a page only when every paragraph of it is translated (--keep 100).
execute_process(COMMAND ${PO4A} --no-update --keep 100 --destdir "${WORK_DIR}/man" po/man/po4a.cfg
  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
foreach(page korvane.1 korvane-convert.1)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK_DIR}/man/packaging/man/ja/${page}")
    message(SEND_ERROR "po/man/ja.po does not translate every paragraph of ${page} ("
                       "po4a --no-translations po/man/po4a.cfg brings in the new ones):\n${out}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "translations incomplete")
endif()
message(STATUS "every text and manual page paragraph has its Japanese translation")
