# Tests that drive the one pointer of the X server on $DISPLAY (which must run a window
# manager): Qt is left to pick its X11 platform, and only one of them runs at a time.

# The cases of a GoogleTest program, with the variables `environment` sets for them.
function(x11_pointer_gtests target environment)
  gtest_discover_tests(${target} PROPERTIES LABELS x11 ENVIRONMENT "${environment}"
                       ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=unset:" RESOURCE_LOCK x11_pointer
                       DISCOVERY_TIMEOUT 60)
endfunction()

# Tests added with add_test, such as scripts that start the real program.
function(x11_pointer_tests)
  set_tests_properties(${ARGN} PROPERTIES LABELS x11 RESOURCE_LOCK x11_pointer
                       ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=unset:")
endfunction()
