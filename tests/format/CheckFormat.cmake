# Runs clang-format over the tracked C++ files without changing them; fails when any differs
# from its formatted form, naming the places.
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND ${GIT} ls-files -- "*.cpp" "*.h"
                WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE files
                RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
    message(FATAL_ERROR "git cannot list the sources of ${SOURCE_DIR}")
endif()
string(REPLACE "\n" ";" files "${files}")
list(FILTER files EXCLUDE REGEX "^$")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no C++ files found in ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR}
                ERROR_VARIABLE problems
                RESULT_VARIABLE formatted)
if(NOT formatted EQUAL 0)
    message(FATAL_ERROR "files differ from .clang-format:\n${problems}")
endif()
message(STATUS "${count} files follow .clang-format")
