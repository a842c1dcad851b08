# Runs clang-tidy's function-size check over FILES. Parsing Qt's and the C++ library's headers
# is most of clang-tidy's time, so the files that build with the same flags (one library's) are
# read as one: a file of includes per group, with a compile database of its own beside it.
#   cmake -DCLANG_TIDY=... -DBUILD_DIR=... -DWORK_DIR=... -DFILES="a.cpp;b.cpp"
#         [-DEXTRA_ARGS="--extra-arg=...;..."] -P function_size.cmake
# A file in no compile command fails the check, as does one that the others cannot be read with
# (a name in an anonymous namespace twice in one library).
cmake_minimum_required(VERSION 3.19)

# No function longer than about a screenful.
set(options --quiet --checks=-*,readability-function-size --warnings-as-errors=*
    "--config={CheckOptions: [{key: readability-function-size.LineThreshold, value: 60}]}")

file(READ "${BUILD_DIR}/compile_commands.json" database)
string(JSON count LENGTH "${database}")
math(EXPR last "${count} - 1")

set(keys)
set(found)
foreach(index RANGE ${last})
  string(JSON entry_file GET "${database}" ${index} file)
  # A unity build's command builds the files its generated file includes.
  set(members "${entry_file}")
  if(entry_file MATCHES "/Unity/unity_[0-9]+_cxx\\.cxx$")
    file(STRINGS "${entry_file}" lines REGEX "^#include \"")
    list(TRANSFORM lines REPLACE "^#include \"(.*)\"$" "\\1" OUTPUT_VARIABLE members)
  endif()
  string(JSON directory GET "${database}" ${index} directory)
  string(JSON command GET "${database}" ${index} command)
  # What makes one file's command differ from its neighbours': its name, its object and the
  # dependency file.
  string(REPLACE "${entry_file}" "@SOURCE@" command "${command}")
  string(REGEX REPLACE " -(o|MT|MF) [^ ]+" "" command "${command}")
  string(MD5 key "${directory}${command}")
  foreach(file IN LISTS members)
    if(NOT file IN_LIST FILES OR file IN_LIST found)
      continue()
    endif()
    list(APPEND found "${file}")
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(directory_${key} "${directory}")
      set(command_${key} "${command}")
    endif()
    list(APPEND files_${key} "${file}")
  endforeach()
endforeach()

foreach(file IN LISTS FILES)
  if(NOT file IN_LIST found)
    message(FATAL_ERROR "${file} is built by no command in ${BUILD_DIR}/compile_commands.json")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(entries)
set(unity_files)
set(shown)
set(number 0)
foreach(key IN LISTS keys)
  math(EXPR number "${number} + 1")
  set(unity "${WORK_DIR}/group-${number}.cpp")
  set(text "")
  foreach(file IN LISTS files_${key})
    string(APPEND text "#include \"${file}\"\n")
    # Its diagnostics are shown though it is an included file.
    string(REPLACE "\\" "\\\\" escaped "${file}")
    foreach(special "." "+" "*" "?" "(" ")" "[" "]" "{" "}" "^" "$" "|")
      string(REPLACE "${special}" "\\${special}" escaped "${escaped}")
    endforeach()
    list(APPEND shown "^${escaped}$")
  endforeach()
  file(WRITE "${unity}" "${text}")
  string(REPLACE "@SOURCE@" "${unity}" command "${command_${key}}")
  set(entry "{}")
  foreach(field directory command file)
    set(value "${directory_${key}}")
    if(field STREQUAL "command")
      set(value "${command}")
    elseif(field STREQUAL "file")
      set(value "${unity}")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(JSON entry SET "${entry}" ${field} "\"${value}\"")
  endforeach()
  list(APPEND entries "${entry}")
  list(APPEND unity_files "${unity}")
endforeach()
list(JOIN entries ",\n" entries)
file(WRITE "${WORK_DIR}/compile_commands.json" "[\n${entries}\n]\n")
list(JOIN shown "|" filter)

execute_process(
  COMMAND ${CLANG_TIDY} -p ${WORK_DIR} ${EXTRA_ARGS} ${options} --header-filter=${filter}
          ${unity_files}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the function-size check failed (${result})")
endif()
