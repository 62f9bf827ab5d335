# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/build/dev/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build/dev/tests/unit_tests[1]_include.cmake")
include("/work/main/build/dev/tests/e2e_tests[1]_include.cmake")
add_test([=[cli.sample_is_current]=] "sh" "-c" "/work/main/build/dev/bin/xpsgen sample \"\$1\" && cmp \"\$1\" \"\$2\"" "sh" "/work/main/build/dev/tests/sample.xps" "/work/main/samples/sample.xps")
set_tests_properties([=[cli.sample_is_current]=] PROPERTIES  LABELS "cli" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;18;add_test;/work/main/tests/CMakeLists.txt;0;")
add_test([=[cli.xmlcheck_reads_the_sample]=] "sh" "-c" "/work/main/build/dev/bin/xmlcheck \"\$1\" | grep -c 'end of part' | grep -qx 7" "sh" "/work/main/samples/sample.xps")
set_tests_properties([=[cli.xmlcheck_reads_the_sample]=] PROPERTIES  LABELS "cli" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;21;add_test;/work/main/tests/CMakeLists.txt;0;")
