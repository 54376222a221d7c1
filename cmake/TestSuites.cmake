# Registers the test suites of a GoogleTest program with CTest, one test per suite, after each
# build of the program:
#   cmake -DPROGRAM=<program> -DOUTPUT=<file> -DTIMEOUT=<seconds> [-DSPLIT=<suite>,<suite>...]
#         [-DLONG=<suite>,<suite>...] -P TestSuites.cmake
# writes to <file> one add_test() per suite, running the program with --gtest_filter=<suite>.*.
# A process per suite rather than per test: under the sanitizers, starting and ending a program
# costs far more than most of its tests. The suites named in SPLIT (those that take minutes, such
# as whole playthroughs) get one test per test instead, so that a loaded machine neither runs one
# of them past its limit nor leaves it running alone at the end; they are marked costly, so that
# CTest starts them first. The suites named in LONG are one long test each (a whole game played
# through): they keep one entry, with three times the limit, and start first too.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
string(REPLACE "," ";" split_suites "${SPLIT}")
string(REPLACE "," ";" long_suites "${LONG}")

function(add_entry name filter cost timeout)
    string(APPEND script
        "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout}")
    if(cost)
        string(APPEND script " COST ${cost}")
    endif()
    string(APPEND script ")\n")
    set(script "${script}" PARENT_SCOPE)
endfunction()

# A suite line is its name and a dot, at the start of the line ("Suite." or, for typed and
# parameterised suites, "Prefix/Suite/0.  # TypeParam = ..."); its tests are indented below it
# ("  Name" or "  Name/0  # GetParam() = ...").
# The comments (values of parameters, which may hold any character) are dropped first, so that
# what is split into a list holds names alone.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
set(suite "")
set(found "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
        set(suite "${CMAKE_MATCH_1}")
        math(EXPR count "${count} + 1")
        if(suite IN_LIST split_suites)
            list(APPEND found "${suite}")
        elseif(suite IN_LIST long_suites)
            list(APPEND found "${suite}")
            math(EXPR long_timeout "${TIMEOUT} * 3")
            add_entry("${suite}" "${suite}.*" 200 ${long_timeout})
        else()
            add_entry("${suite}" "${suite}.*" "" ${TIMEOUT})
        endif()
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)" AND suite IN_LIST split_suites)
        add_entry("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}" 100 ${TIMEOUT})
    endif()
endforeach()
if(count EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${PROGRAM} lists no test suite:\n${listing}")
endif()
# A suite named that the program no longer has is a stale name, not a silent no-op.
foreach(wanted IN LISTS split_suites long_suites)
    if(NOT wanted IN_LIST found)
        file(REMOVE "${OUTPUT}")
        message(FATAL_ERROR "${PROGRAM} has no suite ${wanted}")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
