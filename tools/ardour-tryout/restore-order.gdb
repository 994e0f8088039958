# Prints, in order, the calls that decide a restored plug-in's values in Ardour: its program and
# state calls, the values it tells Ardour, Ardour's restarts and value changes, each with a stack.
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
run
