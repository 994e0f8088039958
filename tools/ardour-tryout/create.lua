-- Makes a session with a MIDI track carrying the plug-in, records the notes a JACK sequencer
-- plays into it, adds notes, chooses a program, edits and automates parameters, and saves.
-- Arguments (from tryout.sh): session folder, session name, file for the expected values, the
-- format (VST3 or LV2) and this folder.
function say (...) print ("tryout:", ...) io.stdout:flush () end
local dir, name, expected, format, here = arg[1], arg[2], arg[3], arg[4], arg[5]
dofile (here .. "/controls.lua")
local keys = tryout_keys (format)

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "the JACK engine did not start")
assert (create_session (dir, name, 48000), "no session")

local info = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.name == "Selvane" and p.type == ARDOUR.PluginType[format] then info = p end
end
assert (info, "Ardour does not list the Selvane " .. format)
local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	false, info, nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local t = tl:front ()
local pi = t:nth_plugin (0):to_insert ()
local plug = pi:plugin (0)
local controls = plugin_controls (format, t:nth_plugin (0))
say ("parameters", #controls.keys)

-- Record what the sequencer plays (four seconds).
assert (t:input ():nth (0):connect ("selvane_tryout_seq:out") == 0, "cannot connect the sequencer")
t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (4000000)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1500000)
Session:disable_record (false, false)
t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
t:input ():disconnect_all (nil)

local region = nil
for r in t:playlist ():region_list ():iter () do region = r:to_midiregion () end
assert (region and not region:isnil (), "nothing recorded")
-- Notes written from Lua on top: a held chord at the end.
local model = region:model ()
local cmd = model:new_note_diff_command ("tryout notes")
for i, note in ipairs ({ 48, 55, 60 }) do
	cmd:add (ARDOUR.LuaAPI.new_noteptr (1, Temporal.Beats (4, 0), Temporal.Beats (2, 0), note, 100))
end
model:apply_diff_command_as_commit (Session, cmd)
say ("notes", ARDOUR.LuaAPI.note_list (model):size ())

-- Programs by their names (Ardour lists the plug-in's programs as presets), with edits on top:
-- each edit must still read as made a moment later and at the save, whether it came at once
-- after the program change or a second after it.
local function choose (label)
	local preset = plug:preset_by_label (label)
	assert (preset, "the program " .. label .. " is not listed as a preset")
	say ("program loaded", label, plug:load_preset (preset))
end
local function edits_kept (edits, when)
	local lost = 0
	for label, value in pairs (edits) do
		local now = controls.get (label)
		if math.abs (now - value) > 1e-6 * (1 + math.abs (value)) then
			lost = lost + 1
			say ("edit lost", when, label, "set", value, "now", now)
		end
	end
	say (lost == 0 and ("edits kept " .. when) or ("edits: FAULT " .. when))
end
local function edit (edits)
	for label, value in pairs (edits) do
		assert (controls.has (label), "no parameter " .. label)
		controls.set (label, value)
	end
end

local at_once = keys.at_once
choose ("vowel furnace")
edit (at_once)
ARDOUR.LuaAPI.usleep (700000)
edits_kept (at_once, "at once after a program change")

local edits = keys.edits
choose ("warm twin drift")
ARDOUR.LuaAPI.usleep (1000000)
edit (edits)
ARDOUR.LuaAPI.usleep (700000)
edits_kept (edits, "a second after a program change")

-- Automation of the cutoff over the first three seconds, played back.
local cl = controls.list (keys.cutoff)
assert (cl and not cl:isnil (), "no automation list")
local rate = Temporal.timecnt_t (Session:nominal_sample_rate ())
for i = 0, 12 do
	cl:add (Temporal.timepos_t (0) + rate:scale (Temporal.ratio (i, 4)), keys.automation (i), false, true)
end
local ac = controls.control (keys.cutoff)
assert (ac and not ac:isnil (), "no automation control")
ac:set_automation_state (ARDOUR.AutoState.Play)
ARDOUR.LuaAPI.usleep (300000)

-- What the reload must give back: every parameter (the automated one excepted) and the program.
local f = io.open (expected, "w")
for i, key in ipairs (controls.keys) do
	if key ~= keys.cutoff then
		f:write (i, " ", string.format ("%.9g", controls.get (key)), " ", key, "\n")
	end
end
f:close ()
edits[keys.cutoff] = nil -- automated now
edits_kept (edits, "at the save")
Session:save_state ("", false, false, false, false, false)
close_session ()
say ("saved")
