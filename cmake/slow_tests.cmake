# Read by ctest after the discovered tests: gives the label "slow" to the tests that take
# seconds each, so that `ctest -LE slow` runs the quick rest. Slow are the tests that open
# an OpenGL context, run ffmpeg, generate the whole production, sweep damaged data, or
# encode minutes of test music.
set(slow_test_patterns
  "(^|/)Gl[A-Za-z]*\\."          # an OpenGL device on a headless context
  "/gl( |$)"                       # the OpenGL instance of a test run on every device
  "^Application\\.(HeadlessCapture|CapturesEnd|VideoCapture|LoadFailure)"
  "^VideoEncoderRun\\."           # ffmpeg
  "^Production\\."                # the whole production generated
  "^DamagedImageData\\."
  "EveryTruncation"
  "^EventPassTest\\.ARunawayRepeat"
  "^MusicTest\\."                 # a 152 s MP3 encoded per test
  "^SoundtrackPlanTest\\."
  "^LiveShowTest\\."              # the whole production loaded several times
  "^LateStartTest\\."             # the show played from tick 0 and started late
  "^AuthorKeysTest\\."            # the show played and steered through the application
)
get_cmake_property(variables VARIABLES)
foreach(variable IN LISTS variables)
  if(NOT variable MATCHES "^test_.*_TESTS$")
    continue()
  endif()
  foreach(test IN LISTS ${variable})
    foreach(pattern IN LISTS slow_test_patterns)
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES LABELS slow)
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
