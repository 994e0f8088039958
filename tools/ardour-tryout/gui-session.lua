-- Headless helper for gui-presets.sh. "create": a session with one MIDI track carrying the plug-in,
-- saved. "read": the saved session's values of the
-- parameters named after the session name, and the preset Ardour remembers.
-- Arguments: create|read, session folder, session name, then the format and this folder (create:
-- VST3 or LV2; with the folder, the drive is automated) or (read) parameter labels.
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
	-- The drive automated over the first 40 seconds, played back: between 30 % and 60 % of its
	-- range, where no program the script chooses has it.
	if arg[5] then
		dofile (arg[5] .. "/controls.lua")
		local format = arg[4] or "VST3"
		local keys = tryout_keys (format)
		local controls = plugin_controls (format, tl:front ():nth_plugin (0))
		local cl = controls.list (keys.drive)
		local rate = Temporal.timecnt_t (Session:nominal_sample_rate ())
		for i = 0, 40 do
			local x = 0.3 + 0.3 * math.abs (math.sin (i / 4))
			cl:add (Temporal.timepos_t (0) + rate:scale (Temporal.ratio (i, 1)), format == "LV2" and 24 * x or x, false, true)
		end
		controls.control (keys.drive):set_automation_state (ARDOUR.AutoState.Play)
		say ("drive automated")
	end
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
