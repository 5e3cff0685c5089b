# JUCE 7.0.5 trusts data from outside in a few places. A mend copies a file of a module at
# configure time and changes texts in it that must stand there exactly once; the module is then
# compiled from a copy of its unit (the .cpp that it compiles) that includes the mended copy in
# place of the original. Configuring stops when a text no longer stands there exactly once, or
# when nothing includes a mended file any more: a new JUCE, to be looked at again.
#
#   brondel_mend_juce_file (<file> [INCLUDE <header>]... [REPLACE <old> <new>]...)
#
#   file     relative to JUCE's modules folder. Every copy made after it that includes it by a
#            quoted path includes the mended copy instead: mend a header before the files that
#            include it, and copy those (a mend without changes) up to the unit.
#   INCLUDE  a header of the project's own (a path below source/), put at the top of the copy
#   REPLACE  <old> is replaced by <new>
#
#   brondel_compile_mended_juce_unit (<target> <unit>)
#
#   target   the JUCE interface library that compiles the unit (juce_core, juce_audio_formats,
#            juce_audio_plugin_client_VST3, ...)
#   unit     relative to JUCE's modules folder; named after the mends of the files it includes
#
# Every target that compiles the module compiles the mended copy; a header named by INCLUDE must
# therefore keep to inline code, or its code must be linked wherever the module is built.

get_target_property (brondel_juce_modules_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
set (brondel_mended_folder "${CMAKE_BINARY_DIR}/patched")

# The copies live elsewhere: a quoted include that resolves next to an original names it, or
# its mended copy.
function (brondel_make_includes_absolute text_var folder)
    string (REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" directives "${${text_var}}")
    get_property (mended GLOBAL PROPERTY brondel_mended_files)
    set (text "${${text_var}}")

    foreach (directive IN LISTS directives)
        string (REGEX REPLACE ".*\"([^\"]+)\"" "\\1" path "${directive}")

        if (NOT IS_ABSOLUTE "${path}" AND EXISTS "${folder}/${path}")
            get_filename_component (resolved "${folder}/${path}" ABSOLUTE)

            if (resolved IN_LIST mended)
                set_property (GLOBAL APPEND PROPERTY brondel_included_mends "${resolved}")
                file (RELATIVE_PATH relative "${brondel_juce_modules_path}" "${resolved}")
                set (resolved "${brondel_mended_folder}/${relative}")
            endif()

            string (REPLACE "\"${path}\"" "\"${resolved}\"" absolute "${directive}")
            string (REPLACE "${directive}" "${absolute}" text "${text}")
        endif()
    endforeach()

    set (${text_var} "${text}" PARENT_SCOPE)
endfunction()

# The original's text with its includes made absolute, ready for mends.
function (brondel_read_juce_file text_var file)
    set (original "${brondel_juce_modules_path}/${file}")
    get_filename_component (folder "${original}" DIRECTORY)

    file (READ "${original}" text)
    string (REPLACE "\r\n" "\n" text "${text}")
    brondel_make_includes_absolute (text "${folder}")

    set (${text_var} "${text}" PARENT_SCOPE)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
endfunction()

function (brondel_write_mended_copy file text)
    set (copy "${brondel_mended_folder}/${file}")
    file (WRITE "${copy}.new" "${text}")
    configure_file ("${copy}.new" "${copy}" COPYONLY)
endfunction()

function (brondel_mend_juce_file file)
    brondel_read_juce_file (text "${file}")
    set (includes "")
    set (i 1)

    while (i LESS ARGC)
        set (word "${ARGV${i}}")
        math (EXPR first "${i} + 1")
        math (EXPR second "${i} + 2")

        if (word STREQUAL "INCLUDE")
            string (APPEND includes "#include \"${PROJECT_SOURCE_DIR}/source/${ARGV${first}}\"\n")
            set (i ${second})
        elseif (word STREQUAL "REPLACE")
            set (old "${ARGV${first}}")
            string (FIND "${text}" "${old}" at)
            string (FIND "${text}" "${old}" last REVERSE)

            if (at EQUAL -1 OR NOT at EQUAL last)
                message (FATAL_ERROR "JUCE's ${file} no longer holds, exactly once, the text that a mend replaces:\n${old}")
            endif()

            string (REPLACE "${old}" "${ARGV${second}}" text "${text}")
            math (EXPR i "${i} + 3")
        else()
            message (FATAL_ERROR "a mend of ${file} is INCLUDE or REPLACE, not: ${word}")
        endif()
    endwhile()

    brondel_write_mended_copy ("${file}" "${includes}${text}")
    set_property (GLOBAL APPEND PROPERTY brondel_mended_files "${brondel_juce_modules_path}/${file}")
endfunction()

function (brondel_compile_mended_juce_unit target unit)
    brondel_read_juce_file (text "${unit}")
    brondel_write_mended_copy ("${unit}" "${text}")

    # A mend that nothing includes any more would be a mend in name only.
    string (REGEX REPLACE "/.*" "" module "${unit}")
    get_property (mended GLOBAL PROPERTY brondel_mended_files)
    get_property (included GLOBAL PROPERTY brondel_included_mends)

    foreach (file IN LISTS mended)
        string (FIND "${file}" "${brondel_juce_modules_path}/${module}/" at)

        if (at EQUAL 0 AND NOT file IN_LIST included)
            message (FATAL_ERROR "JUCE's ${unit} no longer includes the mended ${file}")
        endif()
    endforeach()

    set (original "${brondel_juce_modules_path}/${unit}")
    set (copy "${brondel_mended_folder}/${unit}")
    get_target_property (sources ${target} INTERFACE_SOURCES)

    if (NOT copy IN_LIST sources)
        if (NOT original IN_LIST sources)
            message (FATAL_ERROR "JUCE's ${target} no longer compiles ${original}")
        endif()

        list (REMOVE_ITEM sources "${original}")
        list (APPEND sources "${copy}")
        set_target_properties (${target} PROPERTIES INTERFACE_SOURCES "${sources}")

        get_source_file_property (options "${original}" COMPILE_OPTIONS)
        if (options)
            set_source_files_properties ("${copy}" PROPERTIES COMPILE_OPTIONS "${options}")
        endif()
    endif()
endfunction()
