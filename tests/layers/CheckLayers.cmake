cmake_policy(VERSION 3.25)
# Fails when a folder includes a header of a folder it must not know. Each rule names a folder
# and the folders whose headers it may include (besides its own and the system's).
set(rules
    "protocol:"
    "platform:"
    "link:protocol platform"
    "device:protocol platform link"
    "store:platform"
    "trend:platform"
    "calibration:protocol platform link device"
    "configfile:protocol platform link device store calibration"
    "history:protocol platform link device store calibration configfile"
    "screen:protocol platform link device store trend calibration configfile history ui/form"
    "update:platform store"
    "loader:protocol platform"
    "sim:protocol"
)
set(failures "")
foreach(rule IN LISTS rules)
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(LENGTH parts count)
    set(allowed ${folder})
    if(count GREATER 1)
        list(GET parts 1 below)
        separate_arguments(below)
        list(APPEND allowed ${below})
    endif()
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            set(known FALSE)
            foreach(layer IN LISTS allowed)
                string(LENGTH "${layer}/" length)
                string(SUBSTRING "${header}" 0 ${length} start)
                if(start STREQUAL "${layer}/")
                    set(known TRUE)
                endif()
            endforeach()
            if(NOT known)
                file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
                string(APPEND failures "${where} includes ${header}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "Includes across the layers:\n${failures}")
endif()
