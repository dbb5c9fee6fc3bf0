# The upgrader against an emulated controller on a virtual MIDI bus and a firmware server on the
# loopback interface, with guided tours that click through a whole upgrade and a recovery. It is never
# installed or packaged.

torvix_add_layer(torvix_simulator simulator)
target_link_libraries(torvix_simulator PUBLIC torvix_app torvix_testkit PRIVATE CLI11::CLI11)

add_executable(TrellanSimulator apps/simulator/Main.cpp)
target_link_libraries(TrellanSimulator PRIVATE torvix_simulator juce::juce_recommended_warning_flags)
set_target_properties(TrellanSimulator PROPERTIES WIN32_EXECUTABLE ON)

# trellan-upgrade against the same emulated controller and firmware server, for trying the command
# line without hardware. Like trellan-upgrade it links no window library, so that what it measures is
# the command line's own. Not packaged either.
torvix_add_layer(torvix_clisim clisim)
target_link_libraries(torvix_clisim PUBLIC torvix_cli torvix_testkit PRIVATE CLI11::CLI11)

add_executable(trellan-upgrade-sim apps/cli-sim/Main.cpp)
target_link_libraries(trellan-upgrade-sim PRIVATE torvix_clisim juce::juce_recommended_warning_flags)
