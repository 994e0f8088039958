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

-- The keys and values the scripts use, by format: cutoff, resonance, drive, oscillator 1's wave.
function tryout_keys (format)
	if format == "LV2" then
		return { cutoff = "filterCutoff", resonance = "filterReso", drive = "drive", wave = "osc1Wave",
		         at_once = { filterCutoff = 2600, filterReso = 0.52 },
		         edits = { filterCutoff = 1500, filterReso = 0.3, drive = 6 },
		         automation = function (i) return 200 + 4000 * math.abs (math.sin (i / 3)) end }
	end
	return { cutoff = "cutoff", resonance = "resonance", drive = "drive", wave = "osc 1 wave",
	         at_once = { cutoff = 0.61, resonance = 0.52 },
	         edits = { cutoff = 0.42, resonance = 0.3, drive = 0.25 },
	         automation = function (i) return 0.2 + 0.6 * math.abs (math.sin (i / 3)) end }
end
