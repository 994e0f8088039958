-- The plug-in's parameters as the scripts reach them, the same way for both formats: a VST3's are
-- the plug-in's own parameters (by label, values 0..1); an LV2's are properties, each an
-- automation control named "property-<URI>:<ID>" (by ID, values in the parameter's units).
-- Loaded by create.lua and check.lua with the format ("VST3" or "LV2").
function plugin_controls (format, proc)
	local pi = proc:to_insert ()
	local plug = pi:plugin (0)
	local c = {}
	if format == "LV2" then
		local byId, order = {}, {}
		for param in pi:to_automatable ():all_automatable_params ():iter () do
			local ac = pi:to_automatable ():automation_control (param, false)
			local id = ac:name ():match ("^property%-.*:([%w_]+)$")
			if id then byId[id] = ac; order[#order + 1] = id end
		end
		c.keys = order
		c.get = function (key) return byId[key]:get_value () end
		c.set = function (key, v) byId[key]:set_value (v, PBD.GroupControlDisposition.NoGroup) end
		c.control = function (key) return byId[key] end
		c.list = function (key) return byId[key]:alist () end
	else
		local byLabel, order = {}, {}
		for i = 0, plug:parameter_count () - 1 do
			byLabel[plug:parameter_label (i)] = i
			order[#order + 1] = plug:parameter_label (i)
		end
		c.keys = order
		c.get = function (key) local v, _ = ARDOUR.LuaAPI.get_plugin_insert_param (pi, byLabel[key], false) return v end
		c.set = function (key, v) ARDOUR.LuaAPI.set_plugin_insert_param (pi, byLabel[key], v) end
		c.control = function (key)
			return pi:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, byLabel[key]), false)
		end
		c.list = function (key) local _, cl, _ = ARDOUR.LuaAPI.plugin_automation (proc, byLabel[key]) return cl end
	end
	c.has = function (key) for _, k in ipairs (c.keys) do if k == key then return true end end return false end
	return c
end

-- The keys and values the scripts use, by format: cutoff, resonance, drive, oscillator 1's wave;
-- edits (at_once: a different set for each round; none is any program's value), and for each
-- edited key the plug-in's own ID and what turns the script's value into the parameter's units,
-- as the plug-in saves it (its ranges: linear, or geometric with the mean at the middle).
local function same (v) return v end
local function linear (a, b) return function (v) return a + (b - a) * v end end
local function geometric (a, b)
	local skew = math.log (0.5) / math.log ((math.sqrt (a * b) - a) / (b - a))
	return function (v) return a + (b - a) * math.exp (math.log (v) / skew) end
end
function tryout_keys (format)
	if format == "LV2" then
		return { cutoff = "filterCutoff", resonance = "filterReso", drive = "drive", wave = "osc1Wave",
		         at_once = function (round) return { filterCutoff = 1000 + 97 * round, filterReso = 0.45 + 0.011 * round } end,
		         edits = { filterCutoff = 1500, filterReso = 0.37, drive = 6.96 },
		         saved = { filterCutoff = { "filterCutoff", same }, filterReso = { "filterReso", same }, drive = { "drive", same } },
		         automation = function (i) return 200 + 4000 * math.abs (math.sin (i / 3)) end }
	end
	return { cutoff = "cutoff", resonance = "resonance", drive = "drive", wave = "osc 1 wave",
	         at_once = function (round) return { cutoff = 0.3 + 0.013 * round, resonance = 0.45 + 0.011 * round } end,
	         edits = { cutoff = 0.42, resonance = 0.37, drive = 0.29 },
	         saved = { cutoff = { "filterCutoff", geometric (20, 20000) }, resonance = { "filterReso", linear (0, 1) },
	                   drive = { "drive", linear (0, 24) } },
	         automation = function (i) return 0.2 + 0.6 * math.abs (math.sin (i / 3)) end }
end
