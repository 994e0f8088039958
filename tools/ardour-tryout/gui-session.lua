-- Headless helper for gui-presets.sh. "create": a session with one MIDI track carrying the plug-in,
-- saved. "read": the saved session's values of the
-- parameters named after the session name, and the preset Ardour remembers.
-- Arguments: create|read, session folder, session name, then the format (create: VST3 or LV2) or
-- (read) parameter labels.
function say (...) print ("gui:", ...) io.stdout:flush () end
local mode, dir, name = arg[1], arg[2], arg[3]

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "the JACK engine did not start")

if mode == "create" then
	assert (create_session (dir, name, 48000), "no session")
	local info = nil
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.name == "Selvane" and p.type == ARDOUR.PluginType[arg[4] or "VST3"] then info = p end
	end
	assert (info, "Ardour does not list the Selvane " .. (arg[4] or "VST3"))
	local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, info, nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	Session:save_state ("", false, false, false, false, false)
	close_session ()
	say ("created")
else
	assert (load_session (dir, name), "the session did not load")
	local pi = Session:route_by_name ("Synth"):to_track ():nth_plugin (0):to_insert ()
	local plug = pi:plugin (0)
	ARDOUR.LuaAPI.usleep (500000)
	for k = 4, #arg do
		for i = 0, plug:parameter_count () - 1 do
			if plug:parameter_label (i) == arg[k] then
				local v, _ = ARDOUR.LuaAPI.get_plugin_insert_param (pi, i, false)
				say ("value", arg[k], string.format ("%.6f", v))
			end
		end
	end
	local last = plug:last_preset ()
	say ("preset", last.label, last.valid)
	close_session ()
end
