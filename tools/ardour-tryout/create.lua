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
-- each edit must still read as made from at once to a moment later and at the save, whether it
-- came at once after the program change, a little later or a second after it, stopped or playing.
local function choose (label)
	local preset = plug:preset_by_label (label)
	assert (preset, "the program " .. label .. " is not listed as a preset")
	say ("program loaded", label, plug:load_preset (preset))
end
local function lost_edits (edits, when)
	local lost = 0
	for label, value in pairs (edits) do
		local now = controls.get (label)
		if math.abs (now - value) > 1e-6 * (1 + math.abs (value)) then
			lost = lost + 1
			say ("edit lost", when, label, "set", value, "now", now)
		end
	end
	return lost
end
local function edits_kept (edits, when)
	say (lost_edits (edits, when) == 0 and ("edits kept " .. when) or ("edits: FAULT " .. when))
end
local function edit (edits)
	for label, value in pairs (edits) do
		assert (controls.has (label), "no parameter " .. label)
		controls.set (label, value)
	end
end
-- What the plug-in itself holds is read from the states Ardour saves: a snapshot after each
-- round, listed with its edits in the plug-in's units for tryout.sh to compare.
local saved_edits = io.open (expected .. ".saved", "w")
local snapshots = 0
local function snapshot (edits, tag)
	local snapshot_name = tag
	if not tag then
		snapshots = snapshots + 1
		snapshot_name = string.format ("%s-round%d", name, snapshots)
		Session:save_state (snapshot_name, false, false, false, false, false)
	end
	for label, value in pairs (edits) do
		local entry = keys.saved[label]
		saved_edits:write (snapshot_name, " ", entry[1], " ", string.format ("%.9g", entry[2] (value)), "\n")
	end
	saved_edits:flush ()
end
-- An edit made a given time after a program change, read back at once and at each moment after
-- it up to a second and a half (a program's values that land late replace it ~300 ms on), then
-- in the plug-in's saved state.
local function edit_after_program (label, gap_ms, edits, when)
	choose (label)
	if gap_ms > 0 then ARDOUR.LuaAPI.usleep (gap_ms * 1000) end
	edit (edits)
	local lost, waited = 0, 0
	for _, at in ipairs ({ 0, 50, 100, 200, 300, 500, 700, 1000, 1500 }) do
		ARDOUR.LuaAPI.usleep ((at - waited) * 1000)
		waited = at
		lost = lost + lost_edits (edits, string.format ("%s, %d ms after the edit,", when, at))
	end
	say (lost == 0 and ("edits kept " .. when) or ("edits: FAULT " .. when))
	snapshot (edits)
end

-- Programs and gaps from none to a quarter second; the edited values are none of the programs'.
local gaps = { { "vowel furnace", 0 }, { "init clean", 20 }, { "warm twin drift", 100 }, { "vowel furnace", 250 }, { "init clean", 0 } }
for round, case in ipairs (gaps) do
	local edits = keys.at_once (round)
	edit_after_program (case[1], case[2], edits, string.format ("%d ms after choosing %s", case[2], case[1]))
end
-- Three programs one after another as fast as the host sends them, then an edit at once.
choose ("warm twin drift")
choose ("init clean")
edit_after_program ("vowel furnace", 0, keys.at_once (#gaps + 1), "at once after three quick program changes")
-- The same while the transport rolls.
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
for round, case in ipairs (gaps) do
	local edits = keys.at_once (10 + round)
	edit_after_program (case[1], case[2], edits, string.format ("%d ms after choosing %s while playing", case[2], case[1]))
end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)

-- The case a session reopens with: a program, a second's wait, edits, then the save.
local edits = keys.edits
edit_after_program ("warm twin drift", 1000, edits, "a second after a program change")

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
snapshot (edits, name)
saved_edits:close ()
Session:save_state ("", false, false, false, false, false)
close_session ()
say ("saved")
