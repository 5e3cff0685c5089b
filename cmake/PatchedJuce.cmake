# JUCE 7.0.5 trusts data from outside in a few places. Each mend copies one file of a module at
# configure time, changes texts in it that must stand there exactly once, and builds the module
# from a copy of its unit (the .cpp that the module compiles, which includes the file) that
# includes the mended copy in place of the original. Configuring stops when a text is no longer
# there exactly once: a new JUCE, to be looked at again.
#
#   brondel_patch_juce_file (<target> <unit> <file> [mend]...)
#
#   target   the JUCE interface library that compiles the unit (juce_core, juce_audio_formats,
#            juce_audio_plugin_client_VST3)
#   unit     the unit, relative to JUCE's modules folder
#   file     the file, as the unit includes it
#
#   brondel_patch_juce_header (<header> [mend]...)
#
#   header   a header, relative to JUCE's modules folder; every file mended after it that
#            includes it by a quoted path includes the mended copy instead
#
#   mend     INCLUDE <header>: a header of the project's own (a path below source/), put at
#            the top of the copy
#            REPLACE <old> <new>
#
# Every target that compiles the module compiles the mended copy; a header named by INCLUDE must
# therefore keep to inline code, or its code must be linked wherever the module is built.

get_target_property (brondel_juce_modules_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)

# The copies live elsewhere: quoted includes that resolve next to an original name it, or its
# mended copy.
function (brondel_make_includes_absolute text_var folder)
    string (REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" directives "${${text_var}}")
    get_property (mended_headers GLOBAL PROPERTY brondel_mended_headers)
    set (text "${${text_var}}")

    foreach (directive IN LISTS directives)
        string (REGEX REPLACE ".*\"([^\"]+)\"" "\\1" path "${directive}")

        if (NOT IS_ABSOLUTE "${path}" AND EXISTS "${folder}/${path}")
            get_filename_component (resolved "${folder}/${path}" ABSOLUTE)
            list (FIND mended_headers "${resolved}" mended_index)

            if (NOT mended_index EQUAL -1)
                file (RELATIVE_PATH relative "${brondel_juce_modules_path}" "${resolved}")
                set (resolved "${CMAKE_BINARY_DIR}/patched/${relative}")
            endif()

            string (REPLACE "\"${path}\"" "\"${resolved}\"" absolute "${directive}")
            string (REPLACE "${directive}" "${absolute}" text "${text}")
        endif()
    endforeach()

    set (${text_var} "${text}" PARENT_SCOPE)
endfunction()

function (brondel_replace_exactly_once text_var old new source)
    string (FIND "${${text_var}}" "${old}" first)
    string (FIND "${${text_var}}" "${old}" last REVERSE)

    if (first EQUAL -1 OR NOT first EQUAL last)
        message (FATAL_ERROR "JUCE's ${source} no longer holds, exactly once, the text that a mend replaces:\n${old}")
    endif()

    string (REPLACE "${old}" "${new}" text "${${text_var}}")
    set (${text_var} "${text}" PARENT_SCOPE)
endfunction()

# One mend of a copy, from the caller's arguments at index: INCLUDE <header> or REPLACE <old> <new>.
function (brondel_apply_mend text_var includes_var index_var word first second source)
    if (word STREQUAL "INCLUDE")
        set (${includes_var} "${${includes_var}}#include \"${PROJECT_SOURCE_DIR}/source/${first}\"\n" PARENT_SCOPE)
        math (EXPR next "${${index_var}} + 2")
    elseif (word STREQUAL "REPLACE")
        set (text "${${text_var}}")
        brondel_replace_exactly_once (text "${first}" "${second}" "${source}")
        set (${text_var} "${text}" PARENT_SCOPE)
        math (EXPR next "${${index_var}} + 3")
    else()
        message (FATAL_ERROR "a mend of ${source} is INCLUDE or REPLACE, not: ${word}")
    endif()

    set (${index_var} ${next} PARENT_SCOPE)
endfunction()

function (brondel_patch_juce_header header)
    set (original "${brondel_juce_modules_path}/${header}")
    get_filename_component (original_folder "${original}" DIRECTORY)

    file (READ "${original}" text)
    string (REPLACE "\r\n" "\n" text "${text}")
    brondel_make_includes_absolute (text "${original_folder}")

    set (includes "")
    set (i 1)

    while (i LESS ARGC)
        math (EXPR first "${i} + 1")
        math (EXPR second "${i} + 2")
        brondel_apply_mend (text includes i "${ARGV${i}}" "${ARGV${first}}" "${ARGV${second}}" "${header}")
    endwhile()

    set (patched "${CMAKE_BINARY_DIR}/patched/${header}")
    file (WRITE "${patched}.new" "${includes}${text}")
    configure_file ("${patched}.new" "${patched}" COPYONLY)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    set_property (GLOBAL APPEND PROPERTY brondel_mended_headers "${original}")
endfunction()

function (brondel_patch_juce_file target unit file)
    set (patched_folder "${CMAKE_BINARY_DIR}/patched")
    set (original_unit "${brondel_juce_modules_path}/${unit}")
    get_filename_component (unit_folder "${unit}" DIRECTORY)
    set (original_file "${brondel_juce_modules_path}/${unit_folder}/${file}")
    get_filename_component (original_file_folder "${original_file}" DIRECTORY)
    set (patched_unit "${patched_folder}/${unit}")
    set (patched_file "${patched_folder}/${unit_folder}/${file}")

    file (READ "${original_file}" text)
    string (REPLACE "\r\n" "\n" text "${text}")
    brondel_make_includes_absolute (text "${original_file_folder}")

    set (includes "")
    set (i 3)

    while (i LESS ARGC)
        math (EXPR first "${i} + 1")
        math (EXPR second "${i} + 2")
        brondel_apply_mend (text includes i "${ARGV${i}}" "${ARGV${first}}" "${ARGV${second}}" "${file}")
    endwhile()

    file (WRITE "${patched_file}.new" "${includes}${text}")
    configure_file ("${patched_file}.new" "${patched_file}" COPYONLY)

    # A unit may include several mended files: each mend starts from the unit as the last one left it.
    get_property (unit_text GLOBAL PROPERTY "brondel_patched_unit_${unit}")

    if (NOT unit_text)
        file (READ "${original_unit}" unit_text)
        string (REPLACE "\r\n" "\n" unit_text "${unit_text}")
        brondel_make_includes_absolute (unit_text "${brondel_juce_modules_path}/${unit_folder}")

        get_target_property (sources ${target} INTERFACE_SOURCES)
        list (FIND sources "${original_unit}" unit_index)

        if (unit_index EQUAL -1)
            message (FATAL_ERROR "JUCE's ${target} no longer compiles ${original_unit}")
        endif()

        list (REMOVE_ITEM sources "${original_unit}")
        list (APPEND sources "${patched_unit}")
        set_target_properties (${target} PROPERTIES INTERFACE_SOURCES "${sources}")

        get_source_file_property (options "${original_unit}" COMPILE_OPTIONS)
        if (options)
            set_source_files_properties ("${patched_unit}" PROPERTIES COMPILE_OPTIONS "${options}")
        endif()
    endif()

    set (included "#include \"${original_file}\"")
    string (FIND "${unit_text}" "${included}" found)

    if (found EQUAL -1)
        message (FATAL_ERROR "JUCE's ${unit} no longer includes ${file}")
    endif()

    # Every include of it: a unit may include the same file for several platforms.
    string (REPLACE "${included}" "#include \"${patched_file}\"" unit_text "${unit_text}")
    set_property (GLOBAL PROPERTY "brondel_patched_unit_${unit}" "${unit_text}")

    file (WRITE "${patched_unit}.new" "${unit_text}")
    configure_file ("${patched_unit}.new" "${patched_unit}" COPYONLY)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original_unit}" "${original_file}")
endfunction()
