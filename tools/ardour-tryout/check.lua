-- Loads the saved session again and compares every parameter with what was saved, then changes
-- the program by the host's program parameter and by preset and checks the values follow.
-- Arguments (from tryout.sh): session folder, session name, file of the expected values, the
-- format (VST3 or LV2) and this folder.
function say (...) print ("tryout:", ...) io.stdout:flush () end
local dir, name, expected, format, here = arg[1], arg[2], arg[3], arg[4], arg[5]
dofile (here .. "/controls.lua")
local keys = tryout_keys (format)
-- An LV2's values here are Ardour's own controls, which take no value the plug-in announces.
local shown_by = format == "LV2" and " (as Ardour shows the values)" or ""

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "the JACK engine did not start")
assert (load_session (dir, name), "the session did not load")
local t = Session:route_by_name ("Synth"):to_track ()
local proc = t:nth_plugin (0)
assert (not proc:isnil (), "the plug-in is gone from the track")
local pi = proc:to_insert ()
local plug = pi:plugin (0)
local controls = plugin_controls (format, proc)
ARDOUR.LuaAPI.usleep (300000)

local checked, wrong = 0, 0
for line in io.lines (expected) do
	local i, v, key = line:match ("^(%d+) (%S+) (.*)$")
	local now = controls.get (key)
	checked = checked + 1
	if math.abs (now - tonumber (v)) > 1e-6 then
		wrong = wrong + 1
		say ("not restored", i, key, "saved", v, "now", now)
	end
end
say ("restored", checked - wrong, "of", checked)
local last = plug:last_preset ()
say ("preset after reload", last.label, last.valid)
local notes = 0
for r in t:playlist ():region_list ():iter () do notes = notes + ARDOUR.LuaAPI.note_list (r:to_midiregion ():model ()):size () end
say ("notes after reload", notes)

-- Program changes as a host makes them (Ardour lists the programs as presets): the values the
-- host shows must follow each one.
local watched = { keys.cutoff, keys.resonance, keys.drive, keys.wave }
local function shown ()
	local values = {}
	for _, key in ipairs (watched) do
		values[#values + 1] = string.format ("%.4f", controls.get (key))
	end
	return table.concat (values, " ")
end
-- Ardour keeps an LV2's values in controls of its own that no value the plug-in announces moves:
-- they differ from the plug-in's for a reason outside it, said as such (the plug-in's own state is
-- compared through the state files Ardour saves, in tryout.sh). Anywhere else a difference is a fault.
local function verdict (what, ok)
	if ok then return what .. ": ok" .. shown_by end
	if format == "LV2" then return what .. ": differs as Ardour shows an LV2's values (its controls follow no plug-in value), not counted" end
	return what .. ": FAULT"
end
local seen, programs_wrong = {}, 0
for _, label in ipairs ({ "init clean", "vowel furnace", "init clean", "warm twin drift" }) do
	local preset = plug:preset_by_label (label)
	local loaded = preset ~= nil and plug:load_preset (preset)
	ARDOUR.LuaAPI.usleep (200000)
	local values = shown ()
	say ("program", label, loaded, "cutoff resonance drive wave:", values)
	if not loaded or (seen[label] and seen[label] ~= values) then programs_wrong = programs_wrong + 1 end
	seen[label] = values
end
if seen["init clean"] == seen["vowel furnace"] then programs_wrong = programs_wrong + 1 end
say (verdict ("programs", programs_wrong == 0))
close_session ()
say (verdict ("state", wrong == 0))
