# The test programs are built for a quick build rather than for speed: their own code sets up
# cases and compares results, while what they test (the tool's libraries) and the references
# they compare with (tests/support) keep the build's optimisation. So each test program is
# compiled without optimisation (the option comes after the build type's own level, so it
# wins) and precompiles GoogleTest's header, which every one of its sources includes, once.
function(ostrel_test_program target)
  target_compile_options(${target} PRIVATE -O0)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector>)
endfunction()
