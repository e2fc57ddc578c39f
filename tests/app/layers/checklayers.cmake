# Reads the includes of every folder of vellumo and fails, naming the file and
# the include, on any include of a folder above the file's own, of a folder
# beside it in a tier whose folders stay apart, or out of the folder by a
# relative path; and on a folder of app/ that has no place in the layers.
#   cmake -DAPP_DIR=<app folder> -P checklayers.cmake

get_filename_component(APP_DIR "${APP_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${APP_DIR}")
  message(FATAL_ERROR "no app folder at '${APP_DIR}'")
endif()

# The tiers from the bottom up. Folders of one tier may include each other,
# except in a tier marked apart.
set(tiers "base" "items scene" "storage meeting" "menus tools panels" "shell")
set(apart_tier 3)

set(folders "")
set(rank 0)
foreach(tier IN LISTS tiers)
  separate_arguments(members UNIX_COMMAND "${tier}")
  foreach(folder IN LISTS members)
    set(rank_${folder} ${rank})
    list(APPEND folders ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(faults "")

# A new folder must be given its place here before its includes mean anything.
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${APP_DIR}" "${APP_DIR}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${APP_DIR}/${entry}" AND NOT DEFINED rank_${entry})
    string(APPEND faults "  app/${entry}: a folder with no place in the layers\n")
  endif()
endforeach()

# The folders the compiler searches for an include besides the file's own:
# app/ itself, the project's root (which holds app/) and the folders of app/
# that a library adds as an include root of its own (the meeting's, for its
# protocol classes: app/meeting/CMakeLists.txt). An include found in one of
# them belongs to the folder it lies in, whatever its spelling:
# "app/shell/x.h", "statemanager.h", "menus/../shell/x.h".
set(rooted_folders "meeting")
get_filename_component(root_dir "${APP_DIR}/.." ABSOLUTE)
set(search_roots "${APP_DIR}" "${root_dir}")
foreach(folder IN LISTS rooted_folders)
  list(APPEND search_roots "${APP_DIR}/${folder}")
endforeach()

# The app/ folder that holds the file the include names, or "" when it names
# none there (Qt, the project's shared/, a file the build makes).
function(owner_of source target result)
  get_filename_component(own_dir "${source}" DIRECTORY)
  foreach(dir IN ITEMS "${own_dir}" ${search_roots})
    get_filename_component(candidate "${dir}/${target}" ABSOLUTE)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      file(RELATIVE_PATH inside "${APP_DIR}" "${candidate}")
      if(inside MATCHES "^\\.\\./" OR NOT inside MATCHES "/")
        set(${result} "" PARENT_SCOPE)
      else()
        string(REGEX REPLACE "/.*" "" owner "${inside}")
        set(${result} "${owner}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()

set(include_line "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
set(files_read 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources "${APP_DIR}/${folder}/*.h" "${APP_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR files_read "${files_read} + 1")
    file(RELATIVE_PATH shown "${APP_DIR}/.." "${source}")
    file(STRINGS "${source}" includes REGEX "${include_line}")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "${include_line}.*" "\\1" target "${line}")
      string(REGEX REPLACE "^(\\./)?([^/]+)/.*" "\\2" top "${target}")
      if(target MATCHES "/" AND top STREQUAL "..")
        string(APPEND faults "  ${shown}: #include \"${target}\" (relative path out of its folder)\n")
        continue()
      endif()
      owner_of("${source}" "${target}" owner)
      if(owner)
        set(top "${owner}")
      elseif(NOT target MATCHES "/")
        continue() # a file of no folder of app/
      endif()
      if(NOT DEFINED rank_${top} OR top STREQUAL folder)
        continue() # outside app/ (Qt, the project's shared/), or its own folder
      endif()
      if(rank_${top} GREATER rank_${folder})
        string(APPEND faults "  ${shown}: #include \"${target}\" reaches up from ${folder} to ${top}\n")
      elseif(rank_${top} EQUAL rank_${folder} AND rank_${folder} EQUAL apart_tier)
        string(APPEND faults "  ${shown}: #include \"${target}\" reaches across from ${folder} to ${top}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_read EQUAL 0)
  message(FATAL_ERROR "no sources found under ${APP_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "Layering: folders include what they must not:\n${faults}")
endif()
message(STATUS "Layering: ${files_read} files of ${folders} include nothing above or beside them")
