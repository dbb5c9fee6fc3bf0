# The upgrader against an emulated controller on a virtual MIDI bus and a firmware server on the
# loopback interface, with guided tours that click through a whole upgrade and a recovery. It is never
# installed or packaged.

torvix_add_layer(torvix_simulator simulator)
target_link_libraries(torvix_simulator PUBLIC torvix_app torvix_testkit)

add_executable(TrellanSimulator apps/simulator/Main.cpp)
target_link_libraries(TrellanSimulator PRIVATE torvix_simulator juce::juce_recommended_warning_flags)
