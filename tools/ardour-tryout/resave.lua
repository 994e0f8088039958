-- Opens the session, lets it run a moment and saves it untouched, as a user reopening a project.
-- Arguments (from tryout.sh): session folder, session name.
local dir, name = arg[1], arg[2]
AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "the JACK engine did not start")
assert (load_session (dir, name), "the session did not load")
ARDOUR.LuaAPI.usleep (500000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("tryout:", "opened and saved again")
