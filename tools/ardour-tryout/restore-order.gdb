# Prints, in order, the calls that decide a restored plug-in's values in Ardour: its program and
# state calls, the values it tells Ardour, Ardour's restarts, and every value of the cutoff that
# Ardour sends the plug-in (1676421509 is the cutoff's VST3 id), each with a stack.
# A call inside Ardour's library may stop twice, at its PLT entry and at the function.
set pagination off
set breakpoint pending on
set print thread-events off
break Steinberg::VST3PI::load_state
commands
silent
printf "=== Ardour loads the plug-in's state (thread %d)\n", $_thread
continue
end
break SelvaneAudioProcessor::setCurrentProgram
commands
silent
printf "=== setCurrentProgram %d (thread %d)\n", $rsi, $_thread
bt 10
continue
end
break SelvaneAudioProcessor::setStateInformation
commands
silent
printf "=== setStateInformation (thread %d)\n", $_thread
bt 6
continue
end
break Steinberg::VST3PI::performEdit
commands
silent
printf "=== performEdit to Ardour (thread %d)\n", $_thread
bt 10
continue
end
break Steinberg::VST3PI::restartComponent
commands
silent
printf "=== restartComponent %d (thread %d)\n", $rsi, $_thread
bt 6
continue
end
break Steinberg::VST3PI::set_parameter_internal if $rsi == 1676421509
commands
silent
printf "=== Ardour sets the cutoff to %f (thread %d)\n", *(float*)$rdx, $_thread
bt 8
continue
end
run
