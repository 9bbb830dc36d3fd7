cmake_minimum_required(VERSION 3.20)
# cmake -DSOURCE_DIR=<repository> -P CoreNeedsNoWindow.cmake
# Fails, naming file and line, when a core file includes a header from src/ui or a core library's
# CMakeLists.txt links quorel_ui. The Qt export part of src/diag (its export_sources) belongs to the
# window and is left out.
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(core_dirs util link model biss maintenance diag station results certificate update cli)

# The chart export files of src/diag, as its CMakeLists.txt names them, with their headers.
file(STRINGS ${SOURCE_DIR}/src/diag/CMakeLists.txt export_line REGEX "^set\\(export_sources ")
if(NOT export_line)
    message(FATAL_ERROR "src/diag/CMakeLists.txt no longer names its export_sources")
endif()
string(REGEX REPLACE "^set\\(export_sources (.*)\\)$" "\\1" export_files "${export_line}")
separate_arguments(export_files)
set(window_files)
foreach(file ${export_files})
    get_filename_component(stem ${file} NAME_WE)
    list(APPEND window_files ${SOURCE_DIR}/src/diag/${stem}.cpp ${SOURCE_DIR}/src/diag/${stem}.h)
endforeach()

set(problems "")
foreach(dir ${core_dirs})
    file(GLOB_RECURSE files ${SOURCE_DIR}/src/${dir}/*.cpp ${SOURCE_DIR}/src/${dir}/*.h)
    foreach(file ${files})
        if(file IN_LIST window_files)
            continue()
        endif()
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*ui/")
        foreach(line ${lines})
            string(APPEND problems "\n  ${file}: ${line}")
        endforeach()
    endforeach()
    if(EXISTS ${SOURCE_DIR}/src/${dir}/CMakeLists.txt)
        file(STRINGS ${SOURCE_DIR}/src/${dir}/CMakeLists.txt lines REGEX "quorel_ui")
        foreach(line ${lines})
            string(APPEND problems "\n  src/${dir}/CMakeLists.txt: ${line}")
        endforeach()
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "The core reaches into the window (src/ui):${problems}")
endif()
message(STATUS "No core file includes src/ui; no core library links quorel_ui")
