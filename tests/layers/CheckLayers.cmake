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
    "form:platform"
    "screen:protocol platform link device store trend calibration configfile history form"
    "update:protocol platform store"
    "ui:protocol platform link device store trend calibration configfile history form screen update"
    "ui/qt:protocol platform link device store trend calibration configfile history form screen update ui"
    "app:protocol platform link device store trend calibration configfile history form screen update ui ui/qt"
    "loader:protocol platform store"
    "sim:protocol platform"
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
    # A folder inside this one that has a rule of its own is checked by that rule.
    foreach(other IN LISTS rules)
        string(REGEX REPLACE ":.*" "" inner "${other}")
        if(inner MATCHES "^${folder}/")
            list(FILTER sources EXCLUDE REGEX "^${SOURCE_DIR}/${inner}/")
        endif()
    endforeach()
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            # The header belongs to the deepest folder with a rule that holds it.
            set(owner "")
            foreach(other IN LISTS rules)
                string(REGEX REPLACE ":.*" "" candidate "${other}")
                string(LENGTH "${candidate}/" length)
                string(SUBSTRING "${header}" 0 ${length} start)
                string(LENGTH "${owner}" ownerLength)
                if(start STREQUAL "${candidate}/" AND length GREATER ownerLength)
                    set(owner ${candidate})
                endif()
            endforeach()
            if(NOT owner IN_LIST allowed)
                file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
                string(APPEND failures "${where} includes ${header}\n")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "Includes across the layers:\n${failures}")
endif()
